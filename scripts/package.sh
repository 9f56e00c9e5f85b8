#!/usr/bin/env bash
# Builds the Debian package terva-rfid_VERSION_ARCH.deb into dist/ (or
# PACKAGE_DIR) and checks it:
#   - the programs are built with Debian's build flags (dpkg-buildflags, all
#     hardening) in build-deb/ (or PACKAGE_BUILD_DIR), without tests and
#     benchmarks, and packed by CPack; dpkg-shlibdeps computes the Depends;
#   - the package's version is the one the program prints;
#   - the metainfo, the desktop entry and the icons pass appstreamcli
#     validate-tree, the manual pages format without a warning;
#   - lintian: an error fails the build; warnings are shown (the README names
#     the ones that remain and why).
set -euo pipefail
cd "$(dirname "$0")/.."
TERVA_PACKAGE_TOOLS=1 bash scripts/bootstrap.sh

BUILD_DIR=${PACKAGE_BUILD_DIR:-build-deb}
OUT_DIR=${PACKAGE_DIR:-dist}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake takes no CPPFLAGS (_FORTIFY_SOURCE): they go with the compiler flags.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERVA_TESTS=OFF -DTERVA_BENCH=OFF
      "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags")
# CI treats every warning as an error, as in scripts/test.sh.
[ -n "${CI:-}" ] && args+=(-DTERVA_WERROR=ON)
# A folder configured before keeps its generator.
[ -f "$BUILD_DIR/CMakeCache.txt" ] || args+=(-G Ninja)
cmake -S . -B "$BUILD_DIR" "${args[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"

rm -f "$BUILD_DIR"/terva-rfid_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
debs=("$BUILD_DIR"/terva-rfid_*.deb)
deb=${debs[0]}

fail() {
  echo "package: $*" >&2
  exit 1
}

version=$(dpkg-deb -f "$deb" Version)
shown=$(env -u DISPLAY -u WAYLAND_DISPLAY "$BUILD_DIR/bin/terva-rfid" --version)
[ "$shown" = "terva-rfid $version" ] || fail "the package is version $version, the program says \"$shown\""

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
# --no-net: nothing is fetched; the metainfo names no addresses anyway.
appstreamcli validate-tree --no-net "$work/root" || fail "appstreamcli validate-tree found problems"
desktop-file-validate "$work/root/usr/share/applications/terva-rfid.desktop" || fail "desktop-file-validate found problems"
# The manual pages as lintian formats them: any warning from groff fails.
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

echo "== lintian $(basename "$deb")"
# Errors fail; warnings are printed.
lintian --fail-on error --display-level '>=warning' "$deb" || fail "lintian reports errors"

mkdir -p "$OUT_DIR"
cp "$deb" "$OUT_DIR/"
echo "package: $OUT_DIR/$(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
