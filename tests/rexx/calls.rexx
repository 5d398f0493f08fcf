/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Every function refuses wrong calls with REXX error 40 and accepts the right ones.     */
/* Arguments: the regina program, the folder of this script, a folder for files.         */
options NOEXT_COMMANDS_AS_FUNCS
parse arg regina scripts work
failures = 0

call Check 'register LoadRxVigFuncs', RxFuncAdd('LoadRxVigFuncs', 'RXVIG', 'LoadRxVigFuncs'), 0
call Check 'LoadRxVigFuncs', LoadRxVigFuncs(), ''

long = copies('a', 256)
fits = copies('a', 255)
d = work'/none.dct'
u = work'/none.usr'
/* One call a line: what it must give (40 for error 40, ok for a result), then the call. */
call Expect 40, "RxOVFindWord()"
call Expect 40, "RxOVFindWord('a', 'b')"
call Expect 40, "RxOVFindWord('')"
call Expect 40, "RxOVFindWord(,'b')"
call Expect 40, "RxOVFindWord(long)"
call Expect 40, "RxOVFindWord('ab'||'00'x||'c')"
call Expect 'ok', "RxOVFindWord(fits)"
call Expect 40, "RxOVAddWord()"
call Expect 40, "RxOVAddWord('a', 'b')"
call Expect 40, "RxOVAddWord('')"
call Expect 40, "RxOVAddWord(long)"
call Expect 40, "RxOVOpenDictionary()"
call Expect 40, "RxOVOpenDictionary(d)"
call Expect 40, "RxOVOpenDictionary(d, u)"
call Expect 40, "RxOVOpenDictionary(d, u, '')"
call Expect 40, "RxOVOpenDictionary('', u, 'x')"
call Expect 40, "RxOVOpenDictionary(, u, 'x')"
call Expect 40, "RxOVOpenDictionary(d, '', 'x')"
call Expect 40, "RxOVOpenDictionary(d, , 'x')"
call Expect 40, "RxOVOpenDictionary(long, u, 'x')"
call Expect 40, "RxOVOpenDictionary(d, long, 'x')"
call Expect 40, "RxOVOpenDictionary(d, u, long)"
call Expect 'ok', "RxOVOpenDictionary(fits, fits, fits)"
call Expect 'ok', "RxOVOpenDictionary(d, u, , '')"
call Expect 40, "RxOVOpenDictionary(d, u, , 'x')"
call Expect 40, "RxOVOpenDictionary(d, u, 'x', 'y')"
call Expect 40, "RxOVOpenDictionary(d, u, 'x', '', '', '', '')"
call Expect 40, "RxOVMatchWord()"
call Expect 40, "RxOVMatchWord('helo')"
call Expect 40, "RxOVMatchWord('helo', 75)"
call Expect 40, "RxOVMatchWord('helo', 75, 'S.', 'x')"
call Expect 40, "RxOVMatchWord(, 75, 'S.')"
call Expect 40, "RxOVMatchWord('', 75, 'S.')"
call Expect 40, "RxOVMatchWord(long, 75, 'S.')"
call Expect 40, "RxOVMatchWord('helo', 75, '')"
call Expect 40, "RxOVMatchWord('helo', , )"
call Expect 40, "RxOVMatchWord('helo', 'high', 'S.')"
call Expect 40, "RxOVMatchWord('helo', -1, 'S.')"
call Expect 40, "RxOVMatchWord('helo', 65536, 'S.')"
call Expect 40, "RxOVMatchWord('helo', 7.5, 'S.')"
call Expect 40, "RxOVMatchWord('helo', 75, 'no stem')"
call Expect 40, "RxOVMatchWord('helo', 75, '1abc')"
call Expect 40, "RxOVMatchWord('helo', 75, '.S')"
call Expect 40, "RxOVMatchWord('helo', 75, 'S-T')"
call Expect 40, "RxOVMatchWord('helo', 75, '.')"
call Expect 40, "RxOVMatchWord('helo', '75.5', 'S')"
call Expect 'ok', "RxOVMatchWord('helo', '75.', 'S')"
call Expect 40, "RxOVMatchWord('helo', '7 5', 'S')"
call Expect 40, "RxOVMatchWord('helo', '1E9', 'S')"
call Expect 'ok', "RxOVMatchWord('helo', 75, 'S_1.T')"
call Expect 'ok', "RxOVMatchWord('helo', '75.0', 'S')"
call Expect 'ok', "RxOVMatchWord('helo', 75.000, 'S')"
call Expect 'ok', "RxOVMatchWord('helo', '+75', 'S')"
call Expect 'ok', "RxOVMatchWord('helo', '7.5E1', 'S')"
call Expect 'ok', "RxOVMatchWord('helo', '750e-1', 'S')"
call Expect 'ok', "RxOVMatchWord('helo', '-0', 'S')"
call Expect 40, "RxOVMatchWord('helo', 75, copies('S', 255))"
call Expect 'ok', "RxOVMatchWord('helo', 75, copies('S', 254))"
call Expect 'ok', "RxOVMatchWord('helo', 75, copies('S', 253)'.')"
call Expect 'ok', "RxOVMatchWord('helo', , 'S')"
call Expect 'ok', "RxOVMatchWord('helo', '', 'S')"
call Expect 'ok', "RxOVMatchWord('helo', ' 80 ', 'S')"
call Expect 'ok', "RxOVMatchWord('helo', 65535, 'S')"
call Expect 40, "RxOVCloseDictionary(1)"
call Expect 'ok', "RxOVCloseDictionary()"
call Expect 40, "LoadRxVigFuncs('x')"
call Expect 40, "UnLoadRxVigFuncs('x')"

/* What the interpreter makes of an error 40 left untrapped (its status is expected, so */
/* the failing command is not traced). */
trace off
address system '"'regina'" "'scripts'/wrong_call.rexx"' with output stem out. error stem err.
status = rc
trace normal
call Check 'untrapped error 40: exit status', status, 216
call Check 'untrapped error 40: output before it', out.0 >= 1 & out.1 = 'calling', 1
message = ''
do i = 1 to err.0
  message = message err.i
end
call Check 'untrapped error 40: message', pos('Incorrect call to routine', message) > 0, 1

if failures > 0 then do
  say failures 'failed'
  exit 1
end
say 'all passed'
exit 0

Expect: procedure expose failures long fits d u
  parse arg want, call
  call Check call, Try(call), want
  return

/* Runs one call; answers "40" for error 40, "error N" for another error, else "ok". */
Try: procedure expose long fits d u
  parse arg call
  signal on syntax name Trapped
  interpret 'r =' call
  return 'ok'
Trapped:
  if rc = 40 then return 40
  return 'error' rc

Check: procedure expose failures
  parse arg what, got, want
  if got \== want then do
    say 'FAIL' what': got "'got'", want "'want'"'
    failures = failures + 1
  end
  return
