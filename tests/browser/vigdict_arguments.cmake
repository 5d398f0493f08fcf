# SPDX-License-Identifier: GPL-3.0-or-later
# vigdict with an argument it does not take: exit status 2 and one line on standard error.
execute_process(COMMAND ${VIGDICT} --frobnicate RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "vigdict --frobnicate: status ${status}, expected 2 (${err})")
endif()
if(NOT err MATCHES "^vigdict: unexpected argument \"--frobnicate\" \\(usage: vigdict\\)\n$")
  message(FATAL_ERROR "vigdict --frobnicate: unexpected message: ${err}")
endif()
