# Third-party libraries: boost 1.81, GoogleTest built from Debian's sources, Google Benchmark.
# Both targets give the same boost targets: Boost::headers, Boost::thread, Boost::chrono,
# Boost::system, Boost::filesystem.
if(MINGW)
  include(${CMAKE_CURRENT_LIST_DIR}/MingwBoost.cmake)
else()
  set(Boost_NO_WARN_NEW_VERSIONS ON)
  find_package(Boost 1.81 EXACT REQUIRED COMPONENTS thread chrono system filesystem)
endif()

# GoogleTest is compiled inside the tree so that it shares the build's flags (sanitizers, cross compiler).
set(QT_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian package googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${QT_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 at -O3 takes the std::string operator+ in gtest.cc (StreamingListener::UrlEncode) for
  # a copy of 2^63 overlapping bytes: a false positive in code that is not ours to change.
  target_compile_options(gtest PRIVATE -Wno-restrict)
endif()
include(GoogleTest)

# Debian has no Google Benchmark for mingw: benchmarks are built on Linux only.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark REQUIRED)
  set(QT_BUILD_BENCHMARKS ON)
endif()
