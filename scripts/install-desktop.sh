#!/usr/bin/env bash
# Registers Orvex Tools with the current user's desktop: a launcher with its
# icon, and the ".nestorvale" house file type (application/x-nestorvale), so
# that file managers open house files with it. Installs under
# ${XDG_DATA_HOME:-~/.local/share}; needs no root.
#
#   scripts/install-desktop.sh [PROGRAM]    PROGRAM defaults to the build of
#                                           scripts/run.sh
#   scripts/install-desktop.sh --uninstall  removes what it installed
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
shell="$root/OrvexTools"
id=org.orvextools.OrvexTools
data="${XDG_DATA_HOME:-$HOME/.local/share}"

desktop_file="$data/applications/$id.desktop"
mime_file="$data/mime/packages/$id.xml"
app_icon="$data/icons/hicolor/scalable/apps/$id.svg"
type_icon="$data/icons/hicolor/scalable/mimetypes/application-x-nestorvale.svg"

refresh() {
    if command -v update-mime-database >/dev/null; then
        update-mime-database "$data/mime"
    fi
    if command -v update-desktop-database >/dev/null; then
        update-desktop-database -q "$data/applications"
    fi
    if command -v gtk-update-icon-cache >/dev/null && [[ -f "$data/icons/hicolor/index.theme" ]]; then
        gtk-update-icon-cache -q -t "$data/icons/hicolor" || true
    fi
}

if [[ "${1:-}" == "--uninstall" ]]; then
    rm -f "$desktop_file" "$mime_file" "$app_icon" "$type_icon"
    mkdir -p "$data/mime" "$data/applications"
    refresh
    echo "Removed Orvex Tools from $data"
    exit 0
fi

program="${1:-$root/build/release/OrvexTools/OrvexTools}"
if [[ ! -x "$program" ]]; then
    echo "install-desktop.sh: no program at $program; build it first (scripts/run.sh)" >&2
    exit 1
fi
program="$(realpath "$program")"

# Exec= quoting: inside double quotes escape " ` $ \ for the launcher, then
# double every backslash for the desktop file's own string escapes; a
# literal % is written %%.
quoted="$program"
quoted="${quoted//\\/\\\\}"
quoted="${quoted//\"/\\\"}"
quoted="${quoted//\`/\\\`}"
quoted="${quoted//\$/\\\$}"
quoted="${quoted//\\/\\\\}"
quoted="${quoted//%/%%}"
quoted="\"$quoted\""

mkdir -p "$(dirname "$desktop_file")" "$(dirname "$mime_file")" "$(dirname "$app_icon")" \
    "$(dirname "$type_icon")"
install -m 644 "$shell/desktop/$id.xml" "$mime_file"
install -m 644 "$shell/icons/ToolsIcon.svg" "$app_icon"
install -m 644 "$shell/icons/NestorvaleIcon.svg" "$type_icon"
template="$(<"$shell/desktop/$id.desktop.in")"
printf '%s\n' "${template//@EXEC@/"$quoted"}" >"$desktop_file.tmp"
mv "$desktop_file.tmp" "$desktop_file"
refresh

echo "Installed Orvex Tools for $USER:"
echo "  launcher   $desktop_file"
echo "  file type  $mime_file (*.nestorvale)"
echo "  icons      $app_icon"
echo "  program    $program"
