# Tests of the Windows build: compiled with the cross compiler, run under
# Wine with a private prefix under the build directory, created once per
# test run (tests/wine). What a Windows test cannot do itself (run openssl,
# gzip, nginx or orvendal-publish) is done by programs of a Linux build of
# the same sources, the host build.

# GoogleTest from Debian's sources (package googletest), built with the
# cross compiler. Its Win32 threading is used: built with pthreads, the
# library would disagree with its own headers about its types.
set(ORVENDAL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
if(NOT EXISTS ${ORVENDAL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources at ${ORVENDAL_GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${ORVENDAL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(library gtest gtest_main gmock)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()

find_program(ORVENDAL_WINE wine REQUIRED)
set(ORVENDAL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# ORVENDAL_RUN_LIMITED: what starts a program as a normal user (tests/support/run_limited.cpp).
set(ORVENDAL_WINE_TEST_ENVIRONMENT
    "WINEPREFIX=${ORVENDAL_WINE_PREFIX};WINEDEBUG=-all;LC_ALL=C.UTF-8;ORVENDAL_RUN_LIMITED=$<TARGET_FILE:run-limited>")

# The host build: configured here when it does not exist yet, and brought up
# to date (only the programs the Windows tests use) by every build of this tree.
set(ORVENDAL_HOST_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/release" CACHE PATH
    "A Linux build (with tests) of the same sources, whose programs serve the Windows tests")
if(NOT EXISTS ${ORVENDAL_HOST_BUILD_DIR}/CMakeCache.txt)
  message(STATUS "Configuring the host build in ${ORVENDAL_HOST_BUILD_DIR}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${ORVENDAL_HOST_BUILD_DIR}
                          -DCMAKE_BUILD_TYPE=RelWithDebInfo
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The host build in ${ORVENDAL_HOST_BUILD_DIR} could not be configured")
  endif()
endif()
set(ORVENDAL_HOST_TARGETS wine-test-host orvendal-publish test_patcher_e2e)
# The launcher's end-to-end test drives the Windows launcher from Linux.
list(APPEND ORVENDAL_HOST_TARGETS test_app_e2e)
# (Outside this build's make job server, whose slots it could not share.)
add_custom_target(host_programs ALL
  COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS
          ${CMAKE_COMMAND} --build ${ORVENDAL_HOST_BUILD_DIR} --target ${ORVENDAL_HOST_TARGETS}
  COMMENT "Building the host build's programs for the Windows tests"
  VERBATIM)
set(ORVENDAL_WINE_TEST_HOST ${ORVENDAL_HOST_BUILD_DIR}/tests/wine/wine-test-host)
