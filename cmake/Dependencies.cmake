# Third-party libraries: boost 1.81, GoogleTest built from Debian's sources, Google Benchmark.
set(Boost_NO_WARN_NEW_VERSIONS ON)
find_package(Boost 1.81 EXACT REQUIRED COMPONENTS thread chrono system filesystem)

# GoogleTest is compiled inside the tree so that it shares the build's flags (sanitizers, cross compiler).
set(QT_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian package googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${QT_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

if(NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark REQUIRED)
  set(QT_BUILD_BENCHMARKS ON)
endif()
