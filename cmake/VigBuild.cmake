# SPDX-License-Identifier: GPL-3.0-or-later
# Compiler options for our own targets, the installation layout and its library search
# path, and the test registration helper.

# Installed layout (GNUInstallDirs): programs in bin/, the private shared libraries in
# lib/orthovigil/, data in share/orthovigil/. Installed binaries find their libraries
# relative to themselves only ($ORIGIN): bin/ -> ../lib/orthovigil, and beside themselves
# as the installer's single folder lays them out. No build folder and no empty entry (the
# current folder) is ever in an installed binary's RUNPATH.
include(GNUInstallDirs)
set(VIG_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/orthovigil)
set(VIG_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/orthovigil)
file(RELATIVE_PATH vig_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${VIG_INSTALL_PRIVATE_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${vig_bin_to_lib};$ORIGIN")
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH OFF)
# Source and build paths are kept out of the binaries (debug information, __FILE__).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)

# Warnings are errors in our code; frame pointers stay so the fault logger can walk the stack.
add_library(vig_options INTERFACE)
target_compile_options(vig_options INTERFACE
  -Wall -Wextra -Werror -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer)
if(VIG_SANITIZE OR VIG_FUZZ)
  target_compile_options(vig_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all)
  target_link_options(vig_options INTERFACE -fsanitize=address,undefined)
endif()
if(VIG_TSAN)
  if(VIG_SANITIZE)
    message(FATAL_ERROR "VIG_TSAN and VIG_SANITIZE cannot be combined")
  endif()
  target_compile_options(vig_options INTERFACE -fsanitize=thread)
  target_link_options(vig_options INTERFACE -fsanitize=thread)
endif()

# Fuzz targets need libFuzzer (clang); our code then carries its coverage instrumentation.
set(VIG_FUZZ_SUPPORTED OFF)
if(VIG_FUZZ)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }]] VIG_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(VIG_HAVE_LIBFUZZER)
    set(VIG_FUZZ_SUPPORTED ON)
    target_compile_options(vig_options INTERFACE -fsanitize=fuzzer-no-link)
  else()
    message(WARNING "VIG_FUZZ: ${CMAKE_CXX_COMPILER_ID} lacks -fsanitize=fuzzer; the fuzz targets are left out (configure with CXX=clang++)")
  endif()
endif()

# vig_add_gtest(NAME name SOURCES files... LIBS libs...)
# One GoogleTest executable, registered with CTest under its own name. Tests run with
# XDG folders in a fresh temporary directory so they never touch the user's files.
function(vig_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main vig_options)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/testhome/${T_NAME}/config;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/testhome/${T_NAME}/run;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/testhome/${T_NAME}/data;HOME=${CMAKE_BINARY_DIR}/testhome/${T_NAME}"
    TIMEOUT 300)
endfunction()

# vig_add_gtests(DIR dir LIBS libs...): one test executable for each test_*.cpp in DIR.
function(vig_add_gtests)
  cmake_parse_arguments(T "" "PREFIX" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(name ${src} NAME_WE)
    vig_add_gtest(NAME ${T_PREFIX}_${name} SOURCES ${src} LIBS ${T_LIBS})
  endforeach()
endfunction()

# vig_core_library(NAME name GLOB pattern): a static library of the sources matching the
# pattern (picked up as they are added), or an empty interface library while there are none.
function(vig_core_library)
  cmake_parse_arguments(L "" "NAME" "GLOB" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${L_GLOB})
  if(sources)
    add_library(${L_NAME} STATIC ${sources})
    target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${L_NAME} PRIVATE vig_options)
  else()
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()
