/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A wrong call left to the interpreter: it ends the program with REXX error 40. */
options NOEXT_COMMANDS_AS_FUNCS
call RxFuncAdd 'LoadRxVigFuncs', 'RXVIG', 'LoadRxVigFuncs'
call LoadRxVigFuncs
say 'calling'
say RxOVFindWord()
say 'not reached'
exit 0
