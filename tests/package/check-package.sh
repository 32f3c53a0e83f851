#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with scripts/build-deb (which also runs lintian where installed)
# and inspects it with dpkg-deb: the files it holds, and that its dependencies are the runtime
# libraries and QML modules quilo loads, with nothing of the build or test set.
# Usage: check-package.sh SOURCE_DIR WORK_DIR    (WORK_DIR is kept: rebuilds are incremental)
set -euo pipefail
source=$1 work=$2
fail() { echo "check-package: $*" >&2; exit 1; }

for tool in dpkg-buildpackage dh dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "check-package: $tool is not installed (scripts/install-deps)"; exit 77; }
done

log=$work/build-deb.log
mkdir -p "$work"
bash "$source/scripts/build-deb" "$work" >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "the package did not build or lintian objected (see $log)"; }
tail -n 3 "$log"
deb=$(ls "$work"/quilo_*.deb)

expected_files=(
  ./usr/bin/quilo
  ./usr/libexec/quilo/quilo-guardian
  "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/quilo/quilo-views.so"
  ./usr/share/applications/app.quilo.Quilo.desktop
  ./usr/share/bash-completion/completions/quilo
  ./usr/share/dbus-1/services/app.quilo.Quilo.service
  ./usr/share/doc/quilo/changelog.Debian.gz
  ./usr/share/doc/quilo/copyright
  ./usr/share/icons/hicolor/scalable/apps/app.quilo.Quilo.svg
  ./usr/share/icons/hicolor/symbolic/apps/app.quilo.Quilo-symbolic.svg
  ./usr/share/lintian/overrides/quilo
  ./usr/share/man/man1/quilo.1.gz
  ./usr/share/metainfo/app.quilo.Quilo.metainfo.xml
  ./usr/share/quilo/kwin/quilo-activation.js
)
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
wanted=$(printf '%s\n' "${expected_files[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "the package's files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$actual"))"

# The dependencies as package names, without versions or alternatives.
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | grep -v '^$' | sort -u)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libqt6qml6 libqt6quick6 libqt6svg6 \
  libx11-6 libxrandr2 libxi6 qml6-module-qtquick qml6-module-qtquick-layouts qml6-module-qtqml \
  qml6-module-qtqml-models qml6-module-qtqml-workerscript qt6-wayland; do
  grep -qx "$needed" <<<"$depends" || fail "does not depend on $needed; depends on: $(echo $depends)"
done
unwanted=$(grep -E -- '-dev$|^googletest|^libgtest|^libgmock|^libbenchmark|^xserver-|^dbus-daemon$|^dunst$|^openbox$|^lintian$|^debhelper$|^cmake$|^ninja-build$|^qml6-module-qttest$' <<<"$depends" || true)
[ -z "$unwanted" ] || fail "depends on packages of the build or test set: $(echo $unwanted)"
echo "check-package: $(basename "$deb") holds ${#expected_files[@]} files; depends on $(wc -l <<<"$depends") packages"
