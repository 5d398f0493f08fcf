# SPDX-License-Identifier: GPL-3.0-or-later
# Runs vigadd to make a dictionary from a word list; vigadd's messages go to a log, and a
# failed run fails the build (a half-made dictionary is never left behind: vigadd works on a
# copy). ENCODING latin1 turns an ISO 8859-1 list into UTF-8 first (vigadd reads UTF-8).
set(list ${LIST})
if(ENCODING STREQUAL "latin1")
  set(list ${DICTIONARY}.utf8)
  execute_process(COMMAND iconv -f ISO-8859-1 -t UTF-8 ${LIST}
                  OUTPUT_FILE ${list} RESULT_VARIABLE converted)
  if(NOT converted EQUAL 0)
    message(FATAL_ERROR "iconv could not read ${LIST}")
  endif()
endif()
execute_process(
  COMMAND ${VIGADD} ${list} ${DICTIONARY}
  OUTPUT_FILE ${LOG}
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT list STREQUAL LIST)
  file(REMOVE ${list})
endif()
if(NOT result EQUAL 0)
  file(REMOVE ${DICTIONARY})
  message(FATAL_ERROR "vigadd failed (${result}) making ${DICTIONARY}: ${errors} (see ${LOG})")
endif()
