# Runs the Windows build's programs under wine: every test and the test discovery of
# gtest_discover_tests go through CMAKE_CROSSCOMPILING_EMULATOR, the generated wine-run.
#
# The build's wine environment is in <build>/wine-env.sh. ctest needs the build's wine session
# (a persistent server and a booted prefix) before it starts, or each test waits for the server
# that it started to go away:
#   source <build>/wine-env.sh && wine_session_start, then ctest, then wine_session_stop.
#   scripts/test.sh does that.
find_program(QT_WINE wine REQUIRED)
find_program(QT_WINESERVER wineserver REQUIRED)

# Without its preloader, wine64 reserves the Windows address ranges only after the kernel has
# placed the loader's heap, at random within a gigabyte above the loader: now and then the heap
# lies where the shared user data page must go, and the program ends at once with status 1
# ("failed to map the shared user data"). Debian ships the preloader in a package that wine64
# only suggests.
find_program(QT_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
file(REAL_PATH "${QT_WINE64}" wine64)
get_filename_component(wineLoaderDir "${wine64}" DIRECTORY)
if(NOT EXISTS "${wineLoaderDir}/wine64-preloader")
  message(FATAL_ERROR "${wineLoaderDir}/wine64-preloader is missing: without it, programs under wine fail "
                      "now and then before they start. Install it (Debian: apt-get install wine64-preloader).")
endif()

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
