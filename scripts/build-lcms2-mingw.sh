#!/usr/bin/env bash
# Builds Little CMS as a static library for a MinGW-w64 target, from Debian's
# lcms2 source package, for the Windows ovinfo (the DLL never links it).
#
#   scripts/build-lcms2-mingw.sh HOST     HOST: i686-w64-mingw32 or x86_64-w64-mingw32
#
# The result is kept between runs in the cache directory, outside the
# checkout: ${XDG_CACHE_HOME:-$HOME/.cache}/liborvel2/lcms2-VERSION/HOST
# (include/lcms2.h, lib/liblcms2.a, and share/doc/lcms2/: the source's
# licence, COPYING, and VERSION, the Debian version of the source built, which
# scripts/package.sh puts in the release notices). Prints that directory on
# standard output.
# Needs a deb-src entry for Debian's archive (scripts/install-deps.sh adds one)
# and the MinGW-w64 compilers; runs as any user.
set -euo pipefail
host=${1:?usage: build-lcms2-mingw.sh i686-w64-mingw32|x86_64-w64-mingw32}
case $host in
  i686-w64-mingw32|x86_64-w64-mingw32) ;;
  *) echo "build-lcms2-mingw.sh: unknown host $host" >&2; exit 2 ;;
esac

# The version of the native package, so that both builds read the same code.
version=$(apt-cache policy liblcms2-dev 2>/dev/null | sed -n 's/^ *Candidate: *//p' | head -n 1)
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  echo "build-lcms2-mingw.sh: apt knows no lcms2 package (run scripts/install-deps.sh)" >&2
  exit 1
fi
cache=${XDG_CACHE_HOME:-$HOME/.cache}/liborvel2
prefix=$cache/lcms2-$version/$host
doc=share/doc/lcms2
if [ -f "$prefix/lib/liblcms2.a" ] && [ -f "$prefix/include/lcms2.h" ] &&
   [ -s "$prefix/$doc/COPYING" ] && [ -s "$prefix/$doc/VERSION" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lcms2-mingw.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/build.log
{
  cd "$work"
  # Unpacked with Debian's patches (its security fixes among them).
  apt-get source "lcms2=$version" >"$log" 2>&1 || {
    echo "build-lcms2-mingw.sh: apt-get source lcms2 failed (is a deb-src entry configured?):" >&2
    tail -n 20 "$log" >&2
    exit 1
  }
  cd "$(find . -mindepth 1 -maxdepth 1 -type d -name 'lcms2-*' | head -n 1)"
  if ! { ./configure --host="$host" CC="$host-gcc-posix" --prefix="$prefix.tmp" \
           --enable-static --disable-shared --without-jpeg --without-tiff --without-zlib &&
         make -j "$(nproc 2>/dev/null || echo 2)" -C src &&
         make -C src install && make -C include install &&
         install -D -m 644 COPYING "$prefix.tmp/$doc/COPYING" &&
         echo "$version" > "$prefix.tmp/$doc/VERSION"; } >>"$log" 2>&1; then
    echo "build-lcms2-mingw.sh: building lcms2 for $host failed; the end of the log:" >&2
    tail -n 30 "$log" >&2
    rm -rf "$prefix.tmp"
    exit 1
  fi
}
rm -rf "$prefix"
mv "$prefix.tmp" "$prefix"
echo "$prefix"
