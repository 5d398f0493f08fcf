# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the installation disk folder: run as cmake -P with
#   LIST       file of lines NAME|KIND|ARG|MEMBER (KIND: FILE, MISSING, ZIP)
#   DISK       the disk folder
#   README_IN  the README text with @ZEPHRUN_DISK_MISSING@
#   ZIP        the zip program
#   SOURCE_ROOT  the source tree (paths in the README are shown relative to it)
# Files present are copied when changed; a file that is missing is named in the README and
# any old copy of it is removed, so the disk shows what was built. DCT.ZIP-style entries
# are zipped from their source under the member name when the source is newer.
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY "${DISK}")
if(NOT EXISTS "${DISK}/LABEL")
  file(WRITE "${DISK}/LABEL" "Orthovigil v1.2.2 disk 1\n")
endif()

file(STRINGS "${LIST}" lines)
set(missing "")
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 kind)
  list(GET fields 2 source)
  list(GET fields 3 member)
  set(target "${DISK}/${name}")
  if(kind STREQUAL "FILE" AND EXISTS "${source}")
    file(COPY_FILE "${source}" "${target}" ONLY_IF_DIFFERENT)
  elseif(kind STREQUAL "ZIP" AND NOT source STREQUAL "-" AND EXISTS "${source}")
    if(NOT EXISTS "${target}" OR "${source}" IS_NEWER_THAN "${target}")
      set(stage "${DISK}.stage")
      file(REMOVE_RECURSE "${stage}")
      file(MAKE_DIRECTORY "${stage}")
      file(COPY_FILE "${source}" "${stage}/${member}")
      file(REMOVE "${target}")
      execute_process(COMMAND "${ZIP}" -q -X -j "${target}" "${stage}/${member}"
                      RESULT_VARIABLE result)
      file(REMOVE_RECURSE "${stage}")
      if(NOT result EQUAL 0)
        file(REMOVE "${target}")
        message(FATAL_ERROR "zip failed to make ${target}")
      endif()
    endif()
  else()
    file(REMOVE "${target}")
    if(kind STREQUAL "MISSING")
      string(APPEND missing "  ${name}    (build target ${source} does not exist yet)\n")
    elseif(kind STREQUAL "ZIP")
      string(APPEND missing "  ${name}    (${member} not built yet: set VIG_BUNDLED_DICTIONARY)\n")
    else()
      file(RELATIVE_PATH shown "${SOURCE_ROOT}" "${source}")
      string(APPEND missing "  ${name}    (${shown} does not exist yet)\n")
    endif()
  endif()
endforeach()

if(missing STREQUAL "")
  set(ZEPHRUN_DISK_MISSING "")
else()
  set(ZEPHRUN_DISK_MISSING
      "\nNot on this disk yet (the installer stops at the first missing file):\n\n${missing}")
endif()
configure_file("${README_IN}" "${DISK}/README" @ONLY)
