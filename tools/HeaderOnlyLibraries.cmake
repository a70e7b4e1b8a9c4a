# Header-only libraries from Debian's packages, which serve the Windows build as well (Debian has
# no mingw builds of any other command-line or image library): CLI11 (libcli11-dev) parses
# command lines, stb (libstb-dev) writes PNG files and, in the tests, reads them. The cross
# compiler must not see the build machine's /usr/include as a whole, so each library gets an
# include directory of its own: stb has one, and CLI11's headers are linked into the build tree.
find_path(QT_CLI11_DIR CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(QT_STB_DIR stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(cli11IncludeDir "${CMAKE_BINARY_DIR}/third-party/cli11")
file(MAKE_DIRECTORY "${cli11IncludeDir}")
file(CREATE_LINK "${QT_CLI11_DIR}/CLI" "${cli11IncludeDir}/CLI" SYMBOLIC)

add_library(qt_cli11 INTERFACE)
target_include_directories(qt_cli11 SYSTEM INTERFACE "${cli11IncludeDir}")
add_library(qt_stb INTERFACE)
target_include_directories(qt_stb SYSTEM INTERFACE "${QT_STB_DIR}")
