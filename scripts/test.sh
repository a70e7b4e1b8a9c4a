#!/usr/bin/env bash
# Installs what the build needs, builds the tree and runs every test: a normal build,
# AddressSanitizer + UndefinedBehaviorSanitizer, and ThreadSanitizer.
#   scripts/test.sh            all builds
#   scripts/test.sh normal     only the named builds (normal, asan, tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(normal asan tsan)

ensure_linux_build_packages

run_linux_build() {
  local name=$1 directory=$2 sanitizer=$3
  echo "== $name build ($directory)"
  cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQT_WERROR=ON -DQT_SANITIZE="$sanitizer"
  cmake --build "$directory" -j "$(jobs)"
  ctest --test-dir "$directory" --output-on-failure -j "$(jobs)" --timeout 300
}

for build in "${builds[@]}"; do
  case "$build" in
    normal) run_linux_build normal build "" ;;
    asan)   ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
              run_linux_build "ASan+UBSan" build-asan address ;;
    tsan)   TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_linux_build TSan build-tsan thread ;;
    *) echo "unknown build '$build' (normal, asan, tsan)" >&2; exit 2 ;;
  esac
done
echo "== all builds passed: ${builds[*]}"
