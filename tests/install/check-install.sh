#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree with DESTDIR into a fresh folder and checks what lands there, file by
# file: the programs where the prefix's bin and libexec folders are, the desktop entry and the
# AppStream metainfo valid under their validators, the views module in the libdir's quilo folder
# (Qt Quick needed by it alone), the icons, the D-Bus service file naming the
# installed quilo, the man page and the licence, the KWin script, and nothing else.
# Usage: check-install.sh CMAKE BUILD_DIR PREFIX BINDIR LIBEXECDIR DATADIR MANDIR LIBDIR
set -euo pipefail
cmake=$1 build=$2 prefix=$3 bindir=$4 libexecdir=$5 datadir=$6 mandir=$7 libdir=$8

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

DESTDIR=$root "$cmake" --install "$build" >/dev/null

expected=(
  "$bindir/quilo"
  "$libexecdir/quilo/quilo-guardian"
  "$libdir/quilo/quilo-views.so"
  "$datadir/applications/app.quilo.Quilo.desktop"
  "$datadir/metainfo/app.quilo.Quilo.metainfo.xml"
  "$datadir/icons/hicolor/scalable/apps/app.quilo.Quilo.svg"
  "$datadir/icons/hicolor/symbolic/apps/app.quilo.Quilo-symbolic.svg"
  "$datadir/dbus-1/services/app.quilo.Quilo.service"
  "$mandir/man1/quilo.1"
  "$datadir/licenses/quilo/LICENSE"
  "$datadir/bash-completion/completions/quilo"
  "$datadir/quilo/kwin/quilo-activation.js"
)
for file in "${expected[@]}"; do
  [ -f "$root$file" ] || fail "not installed: $file"
done
actual=$(cd "$root" && find . -type f -printf '/%P\n' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$actual"))"

for program in "$bindir/quilo" "$libexecdir/quilo/quilo-guardian"; do
  [ -x "$root$program" ] || fail "not executable: $program"
done
for file in "${expected[@]:3}"; do
  [ ! -x "$root$file" ] || fail "data file is executable: $file"
done

# The windows' libraries come with the views module; the program itself does not load them.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
! needed "$root$bindir/quilo" | grep -q 'libQt6Quick\|libQt6Qml' || fail "quilo itself needs Qt Quick: $(needed "$root$bindir/quilo" | tr '\n' ' ')"
needed "$root$libdir/quilo/quilo-views.so" | grep -q 'libQt6Quick' || fail "the views module does not need Qt Quick"
# quilo finds the module through the step from its own folder that it was built with.
step=$(strings "$root$bindir/quilo" | grep -m1 'quilo/quilo-views\.so$' || true)
[ -n "$step" ] && [ -f "$root$bindir/$step" ] || fail "quilo looks for its views at '$step' beside $bindir"

desktop-file-validate "$root$datadir/applications/app.quilo.Quilo.desktop"
appstreamcli validate --no-net "$root$datadir/metainfo/app.quilo.Quilo.metainfo.xml"

# The menu entry starts the installed quilo; the bus starts the same one.
grep -qx 'Exec=quilo' "$root$datadir/applications/app.quilo.Quilo.desktop" || fail "desktop entry does not run quilo"
grep -qx "Exec=$bindir/quilo" "$root$datadir/dbus-1/services/app.quilo.Quilo.service" ||
  fail "the D-Bus service file does not start $bindir/quilo"
grep -qx 'Name=app.quilo.Quilo' "$root$datadir/dbus-1/services/app.quilo.Quilo.service" ||
  fail "the D-Bus service file names another bus name"
grep -qx 'Icon=app.quilo.Quilo' "$root$datadir/applications/app.quilo.Quilo.desktop" || fail "desktop entry names another icon"

# The man page has no formatting errors.
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$root$mandir/man1/quilo.1" 2>&1)
  [ -z "$warnings" ] || fail "quilo(1): $warnings"
fi
echo "check-install: ${#expected[@]} files installed as expected under $prefix"
