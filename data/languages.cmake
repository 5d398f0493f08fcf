# SPDX-License-Identifier: GPL-3.0-or-later
# Dictionaries of eight Western European languages, made at build time by vigadd from
# Debian's word lists (scripts/setup installs them): data/dict/LANG.dct in the build tree,
# installed beside the bundled English one. A list in ISO 8859-1 is turned into UTF-8 first;
# vigadd turns UTF-8 into code page 850 and skips whole any word with a letter the code page
# lacks (counted in data/dict/LANG.log). A list that is not installed is left out with a
# note, so a build without them still has English.
set(VIG_LANGUAGE_LISTS
    "de:ngerman:utf-8" "fr:french:utf-8" "es:spanish:utf-8" "it:italian:utf-8"
    "nl:dutch:utf-8" "sv:swedish:latin1" "da:danish:utf-8" "no:bokmaal:latin1")
set(language_dir ${CMAKE_CURRENT_BINARY_DIR}/dict)
set(language_files)
foreach(entry IN LISTS VIG_LANGUAGE_LISTS)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 lang)
  list(GET parts 1 name)
  list(GET parts 2 encoding)
  set(list_file /usr/share/dict/${name})
  if(NOT EXISTS ${list_file})
    message(STATUS "Word list ${list_file} not found: no ${lang} dictionary (scripts/setup installs it)")
    continue()
  endif()
  set(out ${language_dir}/${lang}.dct)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${language_dir}
    COMMAND ${CMAKE_COMMAND} -E remove -f ${out}
    COMMAND ${CMAKE_COMMAND} -DVIGADD=$<TARGET_FILE:vigadd> -DLIST=${list_file}
            -DENCODING=${encoding} -DDICTIONARY=${out} -DLOG=${language_dir}/${lang}.log
            -P ${CMAKE_CURRENT_SOURCE_DIR}/make-dictionary.cmake
    DEPENDS vigadd ${list_file} ${CMAKE_CURRENT_SOURCE_DIR}/make-dictionary.cmake
    COMMENT "Making the ${lang} dictionary from ${list_file}"
    VERBATIM)
  list(APPEND language_files ${out})
endforeach()
add_custom_target(language_dictionaries ALL DEPENDS ${language_files})
install(FILES ${language_files} DESTINATION share/orthovigil/dict)
