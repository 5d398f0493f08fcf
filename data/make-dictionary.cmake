# SPDX-License-Identifier: GPL-3.0-or-later
# Runs vigadd to make the bundled dictionary; vigadd's messages go to a log, and a failed
# run fails the build (a half-made dictionary is never left behind: vigadd works on a copy).
execute_process(
  COMMAND ${VIGADD} ${LIST} ${DICTIONARY}
  OUTPUT_FILE ${LOG}
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${DICTIONARY})
  message(FATAL_ERROR "vigadd failed (${result}) making ${DICTIONARY}: ${errors} (see ${LOG})")
endif()
