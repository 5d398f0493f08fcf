# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where (layout and RUNPATH: VigBuild.cmake), the launchers of
# the application menu, and the Debian package (`cpack -G DEB`). Included last, when every
# target exists. The installer zephrun is installed only into the disk folder's staging
# tree (component "disk"); the package has no use for it.

set(vig_programs orthovig vigdict vigadd vigcheck vigcrash)
set(vig_libraries words vighook vighelp vigbbhlp rxvig)
foreach(t IN LISTS vig_programs)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(t IN LISTS vig_libraries)
  if(TARGET ${t})
    install(TARGETS ${t} LIBRARY DESTINATION ${VIG_INSTALL_PRIVATE_LIBDIR})
  endif()
endforeach()
if(TARGET zephrun)
  install(TARGETS zephrun RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT disk EXCLUDE_FROM_ALL)
endif()

install(FILES ${PROJECT_BINARY_DIR}/data/orthovig.dct ${PROJECT_BINARY_DIR}/data/commonness.txt
              ${PROJECT_SOURCE_DIR}/rexx/rx_samp.rexx
        DESTINATION ${VIG_INSTALL_DATADIR})
if(NOT VIG_CORE_ONLY)
  set(icons ${PROJECT_BINARY_DIR}/data/icons)
  install(FILES ${icons}/orthovig.png ${icons}/vigdict.png ${icons}/vigfldr.png
                ${PROJECT_BINARY_DIR}/data/sounds/wrong.wav
                ${PROJECT_BINARY_DIR}/data/sounds/vulgar.wav
                ${PROJECT_BINARY_DIR}/help/orthovig.html
                ${PROJECT_BINARY_DIR}/help/orthovig-help.html
                ${PROJECT_BINARY_DIR}/help/vigdict-help.html
          DESTINATION ${VIG_INSTALL_DATADIR})
  set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
  install(FILES ${icons}/orthovig.png DESTINATION ${hicolor} RENAME orthovigil.png)
  install(FILES ${icons}/vigdict.png DESTINATION ${hicolor} RENAME orthovigil-browser.png)
  # The launchers name the installed folders, so they are written when the prefix is final.
  foreach(launcher IN ITEMS orthovigil orthovigil-browser)
    install(CODE "
      set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
      execute_process(COMMAND \"${CMAKE_COMMAND}\"
        -DIN=${PROJECT_SOURCE_DIR}/cmake/package/${launcher}.desktop.in
        \"-DOUT=\${root}/${CMAKE_INSTALL_DATADIR}/applications/${launcher}.desktop\"
        \"-DVIG_BIN=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
        \"-DVIG_DATA=\${CMAKE_INSTALL_PREFIX}/${VIG_INSTALL_DATADIR}\"
        -P ${PROJECT_SOURCE_DIR}/cmake/package/make-desktop.cmake
        RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR \"the launcher ${launcher}.desktop could not be written\")
      endif()")
  endforeach()
endif()

# Documentation as Debian wants it: the licence as copyright, a compressed changelog.
set(vig_docdir ${CMAKE_INSTALL_DATADIR}/doc/orthovigil)
install(FILES ${PROJECT_SOURCE_DIR}/installer/disk/LICENSE DESTINATION ${vig_docdir}
        RENAME copyright)
find_program(VIG_GZIP gzip)
if(VIG_GZIP)
  set(changelog_gz ${PROJECT_BINARY_DIR}/package/changelog.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
    COMMAND ${VIG_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/cmake/package/changelog > ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/package/changelog)
  add_custom_target(vig_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${vig_docdir})
endif()

# --- the Debian package ------------------------------------------------------------------
set(CPACK_PACKAGE_NAME orthovigil)
set(CPACK_PACKAGE_VENDOR "Orthovigil developers")
set(CPACK_PACKAGE_CONTACT "Orthovigil developers <orthovigil@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "system-wide as-you-type spell checker for X11")
set(CPACK_PACKAGE_DESCRIPTION
    "Orthovigil watches what you type into any window, reports misspelled words,\n offers close matches and replaces the wrong word where it was typed. It comes\n with a dictionary browser, a word-list importer and a REXX function library.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web launcher falls back to sensible-browser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sensible-utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VIG_INSTALL_PRIVATE_LIBDIR})
# Loaded at run time (fault backtraces, the help viewer's links); the checker runs without.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libunwind8, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
