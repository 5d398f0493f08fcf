/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The functions against the real engine and a dictionary built here with vigadd.        */
/* Arguments: the vigadd program, the word list, a folder for the files.                 */
options NOEXT_COMMANDS_AS_FUNCS
parse arg vigadd list work
failures = 0
dictionary = work'/test.dct'
userWords = work'/words.usr'
trace off
address system 'rm -f -- "'dictionary'" "'userWords'"'
address system '"'vigadd'" "'list'" "'dictionary'"' with output stem quiet.
trace normal
call Check 'vigadd', rc, 0

call Check 'register the loader', RxFuncAdd('LoadRxVigFuncs', 'RXVIG', 'LoadRxVigFuncs'), 0
call Check 'load', LoadRxVigFuncs(), ''
call Check 'loaded', RxFuncQuery('RxOVMatchWord'), 0

call Check 'open', RxOVOpenDictionary(dictionary, userWords, , ''), 0
call Check 'find', RxOVFindWord('maple'), 1
call Check 'find: case', RxOVFindWord('Maple'), 1
call Check 'find: unknown', RxOVFindWord('mapel'), 0
call Check 'add', RxOVAddWord('Orthovigil'), 1
call Check 'find: added', RxOVFindWord('Orthovigil'), 2
call Check 'add: known', RxOVAddWord('Orthovigil'), 2

/* Matches, closest first, in either spelling of the stem name. */
call Check 'match', RxOVMatchWord('aple', 75, 'RESULT'), 1
call Check 'match: count', result.0 > 0, 1
call Check 'match: closest', result.1.word, 'apple'
call Check 'match: score', datatype(result.1.index, 'W') & result.1.index > 0, 1
call Check 'match: best first', Ordered(), 1
call Check 'match with period', RxOVMatchWord('aple', 75, 'SECOND.'), 1
call Check 'match with period: same count', second.0, result.0
same = 1
do i = 1 to result.0
  if second.i.word \== result.i.word | second.i.index \== result.i.index then same = 0
end
call Check 'match with period: same variables', same, 1
nth = result.0 + 1
call Check 'match: nothing beyond the count', symbol('RESULT.'nth'.WORD'), 'LIT'
call RxOVMatchWord 'Orthovigl', 75, 'USER'
call Check 'match: a user word', user.1.word, 'Orthovigil'

/* A stricter search gives no more matches than a looser one. */
call RxOVMatchWord 'aple', 99, 'STRICT'
call RxOVMatchWord 'aple', 50, 'LOOSE'
call Check 'exactness', strict.0 <= result.0 & result.0 <= loose.0, 1

/* No match: the count is 0 and the answer still 1; a stem used before is counted anew. */
call Check 'no match', RxOVMatchWord('qxzqxzqxz', 99, 'RESULT'), 1
call Check 'no match: count', result.0, 0

call Check 'close', RxOVCloseDictionary(), 0
call Check 'close: nothing open', RxOVFindWord('maple'), -1
call Check 'close again', RxOVCloseDictionary(), 0
call Check 'reopen', RxOVOpenDictionary(dictionary, userWords, work'/none.txt'), 0
call Check 'reopen: added word kept', RxOVFindWord('orthovigil'), 2
call Check 'open: missing dictionary', RxOVOpenDictionary(work'/none.dct', userWords, 'x'), 1
call RxOVCloseDictionary

call Check 'unload', UnLoadRxVigFuncs(), ''
call Check 'unloaded', RxFuncQuery('RxOVMatchWord'), 1
call Check 'unloaded: no call', Try("RxOVFindWord('maple')"), 'error 43'

if failures > 0 then do
  say failures 'failed'
  exit 1
end
say 'all passed'
exit 0

/* 1 when the scores of the matches in RESULT. do not rise. */
Ordered: procedure expose result.
  do i = 2 to result.0
    previous = i - 1
    if result.i.index > result.previous.index then return 0
  end
  return 1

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
