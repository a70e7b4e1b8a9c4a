#!/usr/bin/env bash
# Installs what the build needs, builds the tree and runs every test: a normal build, a Release
# build (compiled only, for the warnings of the optimiser), AddressSanitizer +
# UndefinedBehaviorSanitizer, ThreadSanitizer, a clang build (its lock analysis, AddressSanitizer
# and the fuzz targets), and the Windows build (mingw-w64) under wine.
#   scripts/test.sh            all builds
#   scripts/test.sh windows    only the named builds (normal, release, asan, tsan, clang, windows)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(normal release asan tsan clang windows)

run_tests() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$(jobs)" --timeout 300
}

run_linux_build() {
  local name=$1 directory=$2 sanitizer=$3
  echo "== $name build ($directory)"
  ensure_linux_build_packages
  cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQT_WERROR=ON -DQT_SANITIZE="$sanitizer"
  cmake --build "$directory" -j "$(jobs)"
  run_tests "$directory"
}

# The build type a user builds; its tests are those of the normal build.
run_release_build() {
  local directory=build-release
  echo "== Release build ($directory, compiled only)"
  ensure_linux_build_packages
  cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQT_WERROR=ON -DQT_SANITIZE=
  cmake --build "$directory" -j "$(jobs)"
}

# clang 14: the lock annotations checked as errors (cmake/CompilerOptions.cmake), AddressSanitizer
# + UndefinedBehaviorSanitizer, and the fuzz targets with their short runs among the tests.
run_clang_build() {
  local directory=build-clang
  echo "== clang build ($directory)"
  ensure_clang_build_packages
  CC=clang CXX=clang++ cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQT_WERROR=ON \
    -DQT_SANITIZE=address -DQT_FUZZ=ON
  cmake --build "$directory" -j "$(jobs)"
  run_tests "$directory"
}

run_windows_build() {
  local directory=build-windows
  echo "== Windows build ($directory, tests under wine)"
  ensure_windows_build_packages
  bash scripts/mingw-boost.sh "$(mingw_boost_dir)"
  cmake -S . -B "$directory" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQT_WERROR=ON -DQT_MINGW_BOOST_DIR="$(mingw_boost_dir)"
  cmake --build "$directory" -j "$(jobs)"
  (
    source "$directory/wine-env.sh"
    wine_session_start
    trap wine_session_stop EXIT
    run_tests "$directory"
  )
}

for build in "${builds[@]}"; do
  started=$SECONDS
  case "$build" in
    normal)  run_linux_build normal build "" ;;
    release) run_release_build ;;
    asan)    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
               run_linux_build "ASan+UBSan" build-asan address ;;
    tsan)    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_linux_build TSan build-tsan thread ;;
    clang)   ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
               run_clang_build ;;
    windows) run_windows_build ;;
    *) echo "unknown build '$build' (normal, release, asan, tsan, clang, windows)" >&2; exit 2 ;;
  esac
  echo "== $build build passed in $((SECONDS - started)) s"
done
echo "== all builds passed: ${builds[*]}"
