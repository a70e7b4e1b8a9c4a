#!/usr/bin/env bash
# Builds the compiled parts of boost 1.81 for the mingw-w64 cross build from Debian's source
# package boost1.81, into a cache outside the source tree:
#   <cache>/include/boost -> /usr/include/boost   the headers of libboost1.81-dev, and nothing else
#   <cache>/lib/libboost_{thread,chrono,filesystem,atomic}.a
# The cache is keyed on the boost version, the compiler and this script: a second run with the
# same three does nothing. cmake/MingwBoost.cmake makes imported targets of it.
#   scripts/mingw-boost.sh [cache directory]       (default: see mingw_boost_dir in lib.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

cache=${1:-$(mingw_boost_dir)}
cxx=x86_64-w64-mingw32-g++-posix
ar=x86_64-w64-mingw32-ar

ensure_packages libboost1.81-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev

# The sources must be those of the installed headers.
version=$(dpkg-query -W -f='${source:Version}' libboost1.81-dev)
compiler=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
key="boost1.81 $version; g++-mingw-w64-x86-64-posix $compiler; $(sha256sum scripts/mingw-boost.sh | cut -d' ' -f1)"
if [ -f "$cache/key" ] && [ "$(cat "$cache/key")" = "$key" ]; then
  echo "== mingw boost: up to date in $cache"
  exit 0
fi

# apt-get source needs a deb-src entry; it is derived from the configured deb entry, so that the
# sources come from wherever this machine's packages come from.
sources_configured() {
  grep -Eqs '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources
}
ensure_source_entries() {
  sources_configured && return 0
  local derived
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    derived=/etc/apt/sources.list.d/debian-src.sources
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$derived" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    derived=/etc/apt/sources.list.d/debian-src.list
    sed -nE 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list | as_root tee "$derived" >/dev/null
  else
    echo "no deb entry to derive a deb-src entry from" >&2
    return 1
  fi
  echo "== added source entries: $derived"
  as_root apt-get update -qq
}
ensure_source_entries
apt-cache showsrc boost1.81 2>/dev/null | grep -q '^Package:' || as_root apt-get update -qq

mkdir -p "$(dirname "$cache")"
work=$(mktemp -d "$cache.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== mingw boost: fetching the sources of boost1.81 $version"
started=$SECONDS
# As root apt cannot hand the download to its sandbox user in a private directory.
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
(cd "$work" && apt-get source -qq "${sandbox[@]}" "boost1.81=$version" >/dev/null)
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'boost1.81-*')
echo "== mingw boost: sources in $((SECONDS - started)) s"

mkdir -p "$work/out/include" "$work/out/lib" "$work/obj"
ln -s /usr/include/boost "$work/out/include/boost"

# One compile per line: library, extra flags, source file (relative to the source tree).
# thread uses its win32 implementation; atomic picks its SSE variants at run time, so only those
# two files are compiled for the newer instruction sets.
jobs_list() {
  local file
  local filesystem="-DBOOST_FILESYSTEM_SOURCE -DBOOST_FILESYSTEM_STATIC_LINK=1 -DBOOST_FILESYSTEM_HAS_BCRYPT"
  filesystem+=" -DBOOST_FILESYSTEM_NO_CXX20_ATOMIC_REF -DBOOST_USE_WINDOWS_H -Ilibs/filesystem/src"
  local atomic="-DBOOST_ATOMIC_SOURCE -DBOOST_ATOMIC_STATIC_LINK=1 -DBOOST_ATOMIC_USE_SSE2 -DBOOST_ATOMIC_USE_SSE41"
  atomic+=" -DBOOST_USE_WINDOWS_H -Ilibs/atomic/src"
  for file in "$src"/libs/chrono/src/*.cpp; do
    echo "chrono||${file#"$src"/}"
  done
  for file in win32/thread win32/tss_dll win32/tss_pe win32/thread_primitives future; do
    echo "thread|-DBOOST_THREAD_BUILD_LIB=1 -DBOOST_THREAD_WIN32 -DBOOST_THREAD_USES_CHRONO -DBOOST_USE_WINDOWS_H|libs/thread/src/$file.cpp"
  done
  for file in "$src"/libs/filesystem/src/*.cpp; do
    echo "filesystem|$filesystem|${file#"$src"/}"
  done
  echo "atomic|$atomic|libs/atomic/src/lock_pool.cpp"
  echo "atomic|$atomic|libs/atomic/src/wait_on_address.cpp"
  echo "atomic|$atomic -msse2|libs/atomic/src/find_address_sse2.cpp"
  echo "atomic|$atomic -msse4.1|libs/atomic/src/find_address_sse41.cpp"
}

compile() {
  local library flags file
  IFS='|' read -r library flags file <<<"$1"
  mkdir -p "$WORK/obj/$library"
  # shellcheck disable=SC2086 # the flags are words
  (cd "$SRC" && "$CXX" -std=c++20 -O2 -DNDEBUG -isystem "$WORK/out/include" \
    -DBOOST_ALL_NO_LIB -D_WIN32_WINNT=0x0601 -DWIN32_LEAN_AND_MEAN -DNOMINMAX $flags \
    -c "$file" -o "$WORK/obj/$library/$(basename "$file" .cpp).o")
}
export -f compile
export WORK=$work SRC=$src CXX=$cxx

echo "== mingw boost: compiling thread, chrono, filesystem, atomic"
started=$SECONDS
jobs_list | tr '\n' '\0' | xargs -0 -P "$(jobs)" -I{} bash -c 'compile "$1"' _ {}
for library in thread chrono filesystem atomic; do
  "$ar" rcs "$work/out/lib/libboost_$library.a" "$work/obj/$library"/*.o
done
echo "== mingw boost: compiled in $((SECONDS - started)) s"

echo "$key" >"$work/out/key"
rm -rf "$cache"
mv "$work/out" "$cache"
echo "== mingw boost: built into $cache"
