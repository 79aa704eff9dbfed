#!/usr/bin/env bash
# Installs every Debian package that the builds, tests, benchmarks and tools
# need. Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build python3 pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang libclang-rt-14-dev llvm
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  wine wine32:i386 wine64
  libxrandr2 libxinerama1 libxxf86vm1 libxcursor1 libxi6 libxcomposite1 libxrender1 libxfixes3
  libxrandr2:i386 libxinerama1:i386 libxxf86vm1:i386 libxcursor1:i386 libxi6:i386
  libxcomposite1:i386 libxrender1:i386 libxfixes3:i386
  xvfb xauth x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy
  icc-profiles-free
  edid-decode
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
