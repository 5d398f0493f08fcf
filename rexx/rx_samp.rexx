/* SPDX-License-Identifier: GPL-3.0-or-later                                      */
/* Orthovigil REXX sample program: looks words up in the Orthovigil dictionary,  */
/* lists close matches of the ones it does not know, and can add words to your  */
/* user words.                                                                  */
/*                                                                               */
/* Run it with the Regina interpreter:                                           */
/*   regina $HOME/orthovigil/rx_samp.rexx helo world                             */
/*   regina $HOME/orthovigil/rx_samp.rexx -add Orthovigil   (adds it to your user words) */
/* Other programs register the library as module RXVIG, which Regina finds as    */
/* librxvig.so on the library path (LD_LIBRARY_PATH=$HOME/orthovigil).            */
/* The dictionary is orthovig.dct in $OV_DICT_PATH, else in the current folder, a */
/* folder of $DPATH or this program's folder; the user words are words.usr, found */
/* the same way through $OV_USER_PATH.                                           */
options NOEXT_COMMANDS_AS_FUNCS
parse arg request
parse source . . program
here = FolderOf(program)

/* Register the library's loader, then let it register the other functions. The   */
/* library is module RXVIG on the library path, else the one beside this program.  */
if RxFuncQuery('LoadRxVigFuncs') then,
  if RxFuncAdd('LoadRxVigFuncs', 'RXVIG', 'LoadRxVigFuncs') <> 0 then,
    if RxFuncAdd('LoadRxVigFuncs', here'/librxvig.so', 'LoadRxVigFuncs') <> 0 then do
    say 'rx_samp: librxvig.so was not found; put the Orthovigil folder on the library path:'
    say '  LD_LIBRARY_PATH='here 'regina' program request
    exit 1
  end
call LoadRxVigFuncs

dictionary = FindFile('OV_DICT_PATH', 'orthovig.dct')
if dictionary = '' then do
  say 'rx_samp: the dictionary orthovig.dct was not found (set OV_DICT_PATH to its folder)'
  call UnLoadRxVigFuncs
  exit 1
end
userWords = FindFile('OV_USER_PATH', 'words.usr')
if userWords = '' then userWords = FolderOf(dictionary)'/words.usr'

say 'Dictionary:' dictionary
say 'User words:' userWords
/* The third string names the words' commonness file (how common each word is). */
opened = RxOVOpenDictionary(dictionary, userWords, FolderOf(dictionary)'/commonness.txt')
say 'RxOVOpenDictionary answered' opened
/* 1 and 2: no dictionary file, or not a dictionary; 98: the engine failed. */
if opened = 1 | opened = 2 | opened = 98 then do
  say 'rx_samp: the dictionary could not be opened'
  call UnLoadRxVigFuncs
  exit 1
end

/* No variable may be called WORD or INDEX here: REXX would put its value in place of */
/* the tails of MATCH.m.word and MATCH.m.index.                                       */
if request = '' then request = 'Orthovigil spell cheker'
adding = 0
do i = 1 to words(request)
  token = word(request, i)
  if token = '-add' then do
    adding = 1
    iterate
  end
  if adding then do
    say 'Adding "'token'": RxOVAddWord answered' RxOVAddWord(token)
    adding = 0
    iterate
  end
  /* RxOVFindWord: 1 in the dictionary, 2 among your user words, 0 unknown. */
  found = RxOVFindWord(token)
  say '"'token'": RxOVFindWord answered' found
  if found <> 0 then iterate
  /* Close matches of the word, closest first: exactness 75 of 50 (loose) to 99 (strict). */
  call RxOVMatchWord token, 75, 'MATCH.'
  if match.0 = 0 then say '   no close matches'
  do m = 1 to match.0
    say '  ' left(match.m.word, 24) 'score' match.m.index
  end
end

say 'RxOVCloseDictionary answered' RxOVCloseDictionary()
call UnLoadRxVigFuncs
exit 0

/* The folder part of a file path ("." when it has none). */
FolderOf: procedure
  parse arg path
  slash = lastpos('/', path)
  if slash = 0 then return '.'
  if slash = 1 then return '/'
  return left(path, slash - 1)

/* name in the folder the environment variable variable names, else in the current */
/* folder, a folder of $DPATH or this program's folder; '' when none has it.        */
FindFile: procedure expose here
  parse arg variable, name
  folder = value(variable, , 'ENVIRONMENT')
  if folder <> '' then return strip(folder, 'T', '/')'/'name
  folders = '.:'value('DPATH', , 'ENVIRONMENT')':'here
  do while folders <> ''
    parse var folders folder ':' folders
    if folder = '' then iterate
    if stream(folder'/'name, 'C', 'QUERY EXISTS') <> '' then return folder'/'name
  end
  return ''
