/* SPDX-License-Identifier: GPL-3.0-or-later */
/* What the functions hand the engine and how its matches land in the stem, against the */
/* scripted engine (open answers the length of its third string; matches are the words  */
/* with the asked word's first letter, scored with the exactness asked for).            */
options NOEXT_COMMANDS_AS_FUNCS
failures = 0
call RxFuncAdd 'LoadRxVigFuncs', 'RXVIG', 'LoadRxVigFuncs'
call LoadRxVigFuncs

call Check 'open: third string', RxOVOpenDictionary('d.dct', 'u.usr', 'abc'), 3
call Check 'open: omitted third string', RxOVOpenDictionary('d.dct', 'u.usr', , ''), 0
call Check 'find', RxOVFindWord('apple'), 1
call Check 'find: unknown', RxOVFindWord('pear'), 0
call Check 'add', RxOVAddWord('pear'), 1
call Check 'find: added', RxOVFindWord('pear'), 1

/* Omitted and empty exactness: 75; blanks around a number are fine. */
call Check 'match', RxOVMatchWord('aple', , 'R'), 1
call Check 'match: count', r.0, 2
call Check 'match: first word', r.1.word, 'apple'
call Check 'match: first score', r.1.index, 75
call Check 'match: second word', r.2.word, 'apply'
call Check 'match: second score', r.2.index, 75
call Check 'match: nothing beyond', symbol('R.3.WORD'), 'LIT'
call RxOVMatchWord 'aple', '', 'R'
call Check 'match: empty exactness', r.1.index, 75
call RxOVMatchWord 'aple', ' 90 ', 'R'
call Check 'match: exactness', r.1.index, 90
/* Whole numbers written with a fraction of zero or an exponent are the same number. */
call RxOVMatchWord 'aple', 85.0, 'R'
call Check 'match: exactness 85.0', r.1.index, 85
call RxOVMatchWord 'aple', '6.2E1', 'R'
call Check 'match: exactness 6.2E1', r.1.index, 62

/* Both spellings of the stem name set the same variables; a later call starts at 1. */
drop r.
call RxOVMatchWord 'mapel', 60, 'r.'
call Check 'stem with period: count', r.0, 1
call Check 'stem with period: word', r.1.word, 'maple'
call Check 'stem with period: score', r.1.index, 60
call Check 'stem with period: nothing beyond', symbol('R.2.WORD'), 'LIT'

/* No match: stem.0 is 0 and the answer is still 1. */
call Check 'no match: answer', RxOVMatchWord('zzz', 75, 'NONE'), 1
call Check 'no match: count', none.0, 0

/* Variables land in the caller's scope. */
call Local
call Check 'procedure scope', symbol('LOC.0'), 'LIT'

/* The longest stem names. */
long = copies('S', 254)
call RxOVMatchWord 'apple', 75, long
call Check 'longest stem: count', value(long'.0'), 2
call Check 'longest stem: word', value(long'.2.WORD'), 'apply'

call Check 'close', RxOVCloseDictionary(), 0
call Check 'close: added words gone', RxOVFindWord('pear'), 0
call Check 'unload', UnLoadRxVigFuncs(), ''
call Check 'unload: functions gone', Try('RxOVFindWord("apple")'), 'error 43'
call Check 'unload: load again', RxFuncAdd('LoadRxVigFuncs', 'RXVIG', 'LoadRxVigFuncs'), 0
call Check 'load again', LoadRxVigFuncs(), ''
call Check 'load twice', LoadRxVigFuncs(), ''
call Check 'loaded again', RxOVFindWord('apple'), 1

if failures > 0 then do
  say failures 'failed'
  exit 1
end
say 'all passed'
exit 0

Local: procedure expose failures
  call RxOVMatchWord 'apple', 75, 'LOC'
  call Check 'local stem', loc.0, 2
  return

Try: procedure
  parse arg call
  signal on syntax name Trapped
  interpret 'r =' call
  return 'ok'
Trapped:
  return 'error' rc

Check: procedure expose failures
  parse arg what, got, want
  if got \== want then do
    say 'FAIL' what': got "'got'", want "'want'"'
    failures = failures + 1
  end
  return
