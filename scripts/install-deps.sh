#!/usr/bin/env bash
# Installs every Debian package that the builds, tests, benchmarks and tools
# need. Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build python3 pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang libclang-rt-14-dev llvm lld
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  wine wine32:i386 wine64
  libxrandr2 libxinerama1 libxxf86vm1 libxcursor1 libxi6 libxcomposite1 libxrender1 libxfixes3
  libxrandr2:i386 libxinerama1:i386 libxxf86vm1:i386 libxcursor1:i386 libxi6:i386
  libxcomposite1:i386 libxrender1:i386 libxfixes3:i386
  xvfb xauth x11-xserver-utils x11-utils xserver-xorg-core xserver-xorg-video-dummy xserver-xephyr
  libxcb1-dev libxcb-randr0-dev libxcb-xinerama0-dev
  libwayland-dev wayland-protocols weston xwayland
  icc-profiles-free liblcms2-dev dpkg-dev
  edid-decode argyll groff-base
  colord colord-data dbus-daemon libdbus-1-dev libglib2.0-bin util-linux
)

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# Debian's source packages, for the Windows builds of Little CMS: a deb-src
# entry beside each deb entry of the system's own lists.
has_sources() {
  apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources
}
source_list=/etc/apt/sources.list.d/liborvel2-deb-src.sources
update=0
if ! has_sources && [ ! -f "$source_list" ]; then
  entries=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    entries=$(sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources)
  elif [ -f /etc/apt/sources.list ]; then
    # One-line entries become one stanza each.
    entries=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) \([^ ]*\) \(.*\)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' /etc/apt/sources.list)
  fi
  if [ -n "$entries" ]; then
    printf '%s\n' "$entries" | $sudo tee "$source_list" >/dev/null
    update=1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$update" = 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

# Little CMS for the Windows ovinfo, built once and cached outside the
# checkout (the Windows builds' CMake finds it there, or builds it itself).
for host in i686-w64-mingw32 x86_64-w64-mingw32; do
  bash "$root/scripts/build-lcms2-mingw.sh" "$host" >/dev/null
done
