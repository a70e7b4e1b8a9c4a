# Runs the Windows build's programs under wine: every test and the test discovery of
# gtest_discover_tests go through CMAKE_CROSSCOMPILING_EMULATOR, the generated wine-run.
#
# The build's wine environment is in <build>/wine-env.sh. ctest needs a running wine server and
# an initialised prefix, or each test waits for the server that it started to go away:
#   source <build>/wine-env.sh && wineserver -p && wineboot -i   (output sent away), then ctest,
#   then wineserver -k.   scripts/test.sh does that.
find_program(QT_WINE wine REQUIRED)

# A prefix of the build's own, so that a run depends on no state of the user's wine.
set(QT_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "WINEPREFIX of the tests")
# bin/ is on the loader's path as in a real installation, so that programs below it find the
# DLLs there. A wine prefix maps the root of the file system to drive Z:.
string(REPLACE "/" "\\" QT_WINE_RUNTIME_BIN_DIR "Z:${QT_RUNTIME_BIN_DIR}")

set(QT_WINE_ENV_FILE "${CMAKE_BINARY_DIR}/wine-env.sh")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-env.sh.in "${QT_WINE_ENV_FILE}" @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in "${CMAKE_BINARY_DIR}/wine-run" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(QT_TESTS_RUN_UNDER_WINE ON)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
endif()
