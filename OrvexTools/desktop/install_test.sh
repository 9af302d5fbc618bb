#!/usr/bin/env bash
# Installs the launcher and file type into a scratch home and checks that the
# desktop tools accept them: usage: install_test.sh INSTALL_SCRIPT
set -euo pipefail
script="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" USER="${USER:-tester}"
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A program path that needs quoting in Exec=.
program="$scratch/my \$tools 100%/OrvexTools"
mkdir -p "$(dirname "$program")"
printf '#!/bin/sh\n' >"$program"
chmod +x "$program"

"$script" "$program" >/dev/null
desktop="$XDG_DATA_HOME/applications/org.orvextools.OrvexTools.desktop"
[[ -f "$desktop" ]] || fail "no desktop file"
desktop-file-validate "$desktop" || fail "desktop file does not validate"
grep -qxF 'Exec="'"$scratch"'/my \\$tools 100%%/OrvexTools" %U' "$desktop" ||
    fail "Exec line: $(grep ^Exec= "$desktop")"
grep -qx 'MimeType=application/x-nestorvale;' "$desktop" || fail "MimeType line"
[[ -f "$XDG_DATA_HOME/icons/hicolor/scalable/apps/org.orvextools.OrvexTools.svg" ]] ||
    fail "no app icon"

# The compiled database knows the type by its (case-insensitive) glob, and
# the launcher is listed as a handler.
grep -q 'application/x-nestorvale:\*\.nestorvale' "$XDG_DATA_HOME/mime/globs2" ||
    fail "mime database has no *.nestorvale glob"
grep -q 'application/x-nestorvale=org.orvextools.OrvexTools.desktop' \
    "$XDG_DATA_HOME/applications/mimeinfo.cache" || fail "no handler in mimeinfo.cache"

"$script" --uninstall >/dev/null
[[ ! -e "$desktop" ]] || fail "uninstall left the desktop file"
grep -q 'nestorvale' "$XDG_DATA_HOME/mime/globs2" 2>/dev/null && fail "uninstall left the type"
echo "1 passed, 0 failed"
