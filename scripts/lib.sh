# Shared helpers of the project's scripts.

# Runs "$@" as root (through sudo unless already root); without either it says so and fails.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "$0: this step needs root, and there is no sudo: $*" >&2
    return 1
  fi
}

# Installs the Debian packages among "$@" that are not installed yet. Without root and without
# sudo it names them and fails.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
    echo "$0 needs these Debian packages, and installing them needs root or sudo:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "Run that as root, or run $0 as root." >&2
    return 1
  fi
  echo "== installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# What every Linux build needs. libcli11-dev and libstb-dev: tvk-host's header-only command-line
# parser and PNG writer, which serve the Windows build too.
ensure_linux_build_packages() {
  ensure_packages cmake ninja-build g++ googletest libbenchmark-dev \
    libboost1.81-dev libboost-thread1.81-dev libboost-chrono1.81-dev \
    libboost-system1.81-dev libboost-filesystem1.81-dev libcli11-dev libstb-dev
}

# What the clang build needs beyond the Linux build: clang 14 and its sanitizer and libFuzzer
# run-time libraries.
ensure_clang_build_packages() {
  ensure_linux_build_packages
  ensure_packages clang libclang-rt-14-dev
}

# What the Windows cross build and its run under wine need (boost: see mingw-boost.sh).
# wine64-preloader, which wine64 only suggests: without it a program under wine fails now and
# then before it starts (cmake/Wine.cmake).
ensure_windows_build_packages() {
  ensure_packages cmake ninja-build googletest libboost1.81-dev dpkg-dev libcli11-dev libstb-dev \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 \
    wine wine64 wine64-preloader
}

# Where built third-party parts are kept between runs, outside the source tree.
cache_dir() { echo "${XDG_CACHE_HOME:-$HOME/.cache}/quor-talvek"; }
mingw_boost_dir() { echo "$(cache_dir)/mingw-boost-1.81"; }

jobs() { nproc 2>/dev/null || echo 4; }
