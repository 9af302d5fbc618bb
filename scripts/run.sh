#!/usr/bin/env bash
# Builds the program and starts it. Arguments go to the program, for example
# house files to open: scripts/run.sh ~/Downloads/house.nestorvale
# The documents folder is out/documents in the checkout unless ORVEX_DOCUMENTS
# is set. Without a display (DISPLAY and WAYLAND_DISPLAY both unset) it draws
# the screens into out/screens/*.png instead of opening a window, on a virtual
# X display so that the house map's 3D draws too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"

cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORVEX_TESTS=OFF -DORVEX_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target OrvexTools orvex

program="$root/build/release/OrvexTools/OrvexTools"
documents="${ORVEX_DOCUMENTS:-$root/out/documents}"
mkdir -p "$documents"
echo "Documents folder: $documents"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    screens="$root/out/screens"
    echo "No display: DISPLAY and WAYLAND_DISPLAY are both unset, so no window can open."
    echo "Drawing the screens into $screens instead. On a desktop, scripts/run.sh opens"
    echo "the window; scripts/install-desktop.sh adds a launcher and the .nestorvale file type."
    echo "(The screenshots use a temporary documents folder of their own.)"
    exec xvfb-run -a -s "-screen 0 1920x1080x24" env DBUS_SESSION_BUS_ADDRESS=disabled: \
        "$program" --screenshot "$screens"
fi
exec "$program" --documents "$documents" "$@"
