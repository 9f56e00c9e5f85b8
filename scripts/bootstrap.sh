#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the program.
# Idempotent: returns quickly when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev
  libx11-dev libxtst-dev libxkbfile-dev libfontconfig-dev
  libwayland-dev libxkbcommon-dev wayland-protocols qt6-wayland
  xvfb x11-xkb-utils xauth
  # Headless desktops for the tests: the Wayland compositors, wl-paste, a real
  # X window manager for the tray test, the private session bus and the fake
  # desktop portal on it.
  sway weston wl-clipboard mutter dbus-daemon python3-dbus python3-gi
  fonts-dejavu-core
  qt6-translations-l10n
  desktop-file-utils
)
# The fuzz targets need clang (libFuzzer); only for the fuzz step of CI.
[ -n "${TERVA_FUZZ_TOOLS:-}" ] && packages+=(clang libclang-rt-14-dev)
# Building and checking the Debian package (scripts/package.sh): dpkg-shlibdeps,
# file (CPack finds the binaries with it), lintian, appstreamcli, man.
[ -n "${TERVA_PACKAGE_TOOLS:-}" ] && packages+=(dpkg-dev file lintian appstream man-db)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
