# libFuzzer builds (QT_FUZZ): every target of the tree is instrumented for coverage, so that the
# fuzz targets in fuzz/ are guided by the adapter's code and the stand-ins' as well; the fuzz
# executables themselves link libFuzzer (fuzz/CMakeLists.txt). Combines with QT_SANITIZE=address.
if(NOT QT_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QT_FUZZ needs clang, whose libFuzzer it uses; this is ${CMAKE_CXX_COMPILER_ID}. "
    "Configure with -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14.")
endif()
if(QT_SANITIZE STREQUAL "thread")
  message(FATAL_ERROR "QT_FUZZ combines with QT_SANITIZE=address or none; libFuzzer does not run under ThreadSanitizer.")
endif()
add_compile_options(-fsanitize=fuzzer-no-link)
# The coverage hooks' default definitions, for every program of the tree that is not a fuzz target.
add_link_options(-fsanitize=fuzzer-no-link)
