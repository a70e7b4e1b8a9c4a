# Shared helpers of the project's scripts.

# Installs the Debian packages among "$@" that are not installed yet.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# What every Linux build needs.
ensure_linux_build_packages() {
  ensure_packages cmake ninja-build g++ googletest libbenchmark-dev \
    libboost1.81-dev libboost-thread1.81-dev libboost-chrono1.81-dev \
    libboost-system1.81-dev libboost-filesystem1.81-dev
}

jobs() { nproc 2>/dev/null || echo 4; }
