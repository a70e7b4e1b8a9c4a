# The runtime tree of the build: bin/ holds the maker-library stand-ins, lib/ the adapter,
# etc/ the default inventory, applets/ the sample applet files. The adapter finds the tree's
# root from its own path, as it would in a real installation.
set(QT_RUNTIME_DIR "${CMAKE_BINARY_DIR}/runtime")
set(QT_RUNTIME_BIN_DIR "${QT_RUNTIME_DIR}/bin")
set(QT_RUNTIME_LIB_DIR "${QT_RUNTIME_DIR}/lib")
set(QT_RUNTIME_ETC_DIR "${QT_RUNTIME_DIR}/etc")
set(QT_RUNTIME_APPLETS_DIR "${QT_RUNTIME_DIR}/applets")
# Test programs sit below bin/, so that the root search of the code they link finds this tree
# whatever directories lie above the build directory.
set(QT_TEST_BIN_DIR "${QT_RUNTIME_BIN_DIR}/tests")
file(MAKE_DIRECTORY ${QT_RUNTIME_BIN_DIR} ${QT_RUNTIME_LIB_DIR} ${QT_RUNTIME_ETC_DIR} ${QT_RUNTIME_APPLETS_DIR} ${QT_TEST_BIN_DIR})

# A Windows build on Linux runs its programs under wine.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/Wine.cmake)
endif()

# Places a maker-library stand-in (a shared library) into bin/.
function(qt_runtime_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${QT_RUNTIME_BIN_DIR}"
    RUNTIME_OUTPUT_DIRECTORY "${QT_RUNTIME_BIN_DIR}")
  if(WIN32)
    # Windows names the stand-ins without the "lib" prefix (framekit5.dll, trace-hub.dll).
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
endfunction()

# The files that tests write (trace logs and the like) go below this directory of the build, one
# directory per test program, never into the temporary directory that every build, run and user
# shares.
set(QT_TEST_OUTPUT_DIR "${CMAKE_BINARY_DIR}/test-output")

# A GoogleTest program in the runtime tree, each test in a process of its own.
#   qt_add_test(<target> SOURCES <file>... [LIBRARIES <library>...]
#               [NOT_UNDER_WINE <gtest filter> REASON <why>])
# NOT_UNDER_WINE names the tests that cannot run under wine. The Windows build leaves them out
# of the discovered tests and lists them as one disabled test, <target>.NotUnderWine, that
# ctest's summary names; configuring prints the reason. Elsewhere they run as usual.
# The program knows its output directory as QT_TEST_OUTPUT_DIR (tests/support/TestOutput.h), in
# the form its own file system names it, so that it also holds when the program runs by hand.
function(qt_add_test target)
  cmake_parse_arguments(ARG "" "NOT_UNDER_WINE;REASON" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${QT_TEST_BIN_DIR}")
  set(outputDir "${QT_TEST_OUTPUT_DIR}/${target}")
  file(MAKE_DIRECTORY "${outputDir}")
  if(QT_TESTS_RUN_UNDER_WINE)
    set(outputDir "Z:${outputDir}")
  endif()
  target_compile_definitions(${target} PRIVATE QT_TEST_OUTPUT_DIR="${outputDir}")
  set(filter)
  if(ARG_NOT_UNDER_WINE AND QT_TESTS_RUN_UNDER_WINE)
    if(NOT ARG_REASON)
      message(FATAL_ERROR "qt_add_test(${target}): NOT_UNDER_WINE needs a REASON")
    endif()
    message(STATUS "${target}: not run under wine: ${ARG_NOT_UNDER_WINE}: ${ARG_REASON}")
    set(filter TEST_FILTER "-${ARG_NOT_UNDER_WINE}")
    add_test(NAME ${target}.NotUnderWine COMMAND ${target} "--gtest_filter=${ARG_NOT_UNDER_WINE}")
    set_tests_properties(${target}.NotUnderWine PROPERTIES DISABLED TRUE)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter})
endfunction()
