#!/usr/bin/env bash
# Installs a built package on this machine with apt, as an operator would,
# checks the installed programs and files, then removes it again (with what
# apt brought along for it) and checks that the machine is as it was: no file
# of the package left, the same packages installed.
#   bash scripts/package-check.sh dist/terva-rfid_VERSION_ARCH.deb
# Needs root or sudo. A machine that has terva-rfid installed already is left
# alone. CI runs it after scripts/package.sh.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$(realpath "$1")
pkg=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "package-check: $*" >&2
  exit 1
}

# Installed packages with their versions, one a line.
package_list() { dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' | sort; }
is_installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }

if is_installed "$pkg"; then
  fail "$pkg is installed on this machine already; the check would remove it, so it is not run"
fi

work=$(mktemp -d)
added=()
cleanup() {
  # After a failed check: take off what the check put on.
  if is_installed "$pkg" || [ ${#added[@]} -gt 0 ]; then
    echo "package-check: removing $pkg ${added[*]} after the failure" >&2
    $SUDO apt-get purge -y -qq "$pkg" "${added[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The package's paths, and those of them that exist before it is installed
# (shared folders such as /usr/bin): only the others must be gone afterwards.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' >"$work/paths"
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/paths" >"$work/existing"
# Run by root, the programs would find /usr/bin writable and keep their
# settings file there: it must not appear either.
[ -e /usr/bin/settings.ini ] || echo /usr/bin/settings.ini >>"$work/paths"
package_list >"$work/before"

echo "== apt-get install $deb"
$SUDO apt-get install -y -q "$deb"
is_installed "$pkg" || fail "$pkg is not installed after apt-get install"
package_list >"$work/after-install"
mapfile -t added < <(comm -13 "$work/before" "$work/after-install" | cut -d' ' -f1 | grep -vx "$pkg" || true)
changed=$(comm -23 "$work/before" "$work/after-install")
[ -z "$changed" ] || fail "installing changed packages that were there before: $changed"
echo "== installed $pkg $version; apt added ${added[*]:-nothing else}"

# The programs run from /usr/bin, without a display.
shown=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/terva-rfid --version)
[ "$shown" = "terva-rfid $version" ] || fail "/usr/bin/terva-rfid --version says \"$shown\", the package is $version"
help=$(/usr/bin/terva-cli --help) || fail "/usr/bin/terva-cli --help failed"
grep -q -- '--port' <<<"$help" || fail "/usr/bin/terva-cli --help does not name --port"
/usr/bin/terva-reader-sim --help >/dev/null || fail "/usr/bin/terva-reader-sim --help failed"

# The desktop entry, the icons, the metainfo, the documentation.
files=(/usr/share/applications/terva-rfid.desktop
       /usr/share/icons/hicolor/scalable/apps/terva-rfid.svg
       /usr/share/metainfo/ru.terva.rfid.metainfo.xml
       /usr/share/doc/terva-rfid/copyright /usr/share/doc/terva-rfid/changelog.gz)
for size in 16 32 48 64 128 256; do files+=("/usr/share/icons/hicolor/${size}x${size}/apps/terva-rfid.png"); done
for f in "${files[@]}"; do
  [ -f "$f" ] || fail "$f is missing"
done
# man finds each page and formats it.
for page in terva-rfid terva-cli terva-reader-sim; do
  where=$(man -w "$page") || fail "man does not find $page"
  [ "$where" = "/usr/share/man/man1/$page.1.gz" ] || fail "man finds $page at $where"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man "$page" 2>&1) || fail "man $page failed"
  grep -q -- '--help' <<<"$text" || fail "man $page shows no --help"
done
# Every file as the package has it.
verify=$(dpkg -V "$pkg") || fail "dpkg -V $pkg failed"
[ -z "$verify" ] || fail "installed files differ from the package: $verify"
echo "== programs, desktop entry, icons, metainfo and manual pages in place"

echo "== apt-get purge $pkg ${added[*]}"
$SUDO apt-get purge -y -qq "$pkg" "${added[@]}"
is_installed "$pkg" && fail "$pkg is still installed"
left=()
while read -r path; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qxF "$path" "$work/existing"; then left+=("$path"); fi
done <"$work/paths"
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
compgen -G "/var/lib/dpkg/info/$pkg.*" >/dev/null && fail "dpkg still keeps /var/lib/dpkg/info/$pkg.*"
package_list >"$work/after"
diff -u "$work/before" "$work/after" >&2 || fail "the installed packages differ from before"
added=()
echo "== removed: no file of $pkg left, the same packages installed as before"
