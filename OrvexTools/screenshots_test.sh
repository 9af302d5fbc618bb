#!/usr/bin/env bash
# Runs the program without a display to draw every screen, and checks that
# each picture was written: usage: screenshots_test.sh PROGRAM FOLDER
set -euo pipefail
program="$1"
folder="$2"
rm -rf "$folder"
"$program" --screenshot "$folder"
for name in chooser chooser-narrow motion-library-empty motion-capture motion-capture-ready \
    motion-capture-recording motion-capture-saved motion-capture-short motion-capture-replay motion-review \
    motion-review-tapped motion-review-medium motion-review-short motion-review-tracked motion-review-narrow motion-library motion-import motion-guide \
    motion-library-narrow house-file-ready house house-library-empty house-library-empty-narrow \
    house-opened house-library house-library-narrow house-guide house-delete house-scan \
    house-scan-start house-scan-scanning house-scan-narrow house-scan-between house-scan-short house-scan-close \
    house-scan-orienting \
    house-review house-review-video house-review-measuring house-review-editor house-review-remove \
    house-review-share house-review-room-export house-review-top house-review-map-tap house-review-video-tap house-review-narrow object-library-empty \
    object-library-empty-narrow object-review object-review-narrow object-review-share \
    object-library object-library-narrow object-review-colored object-review-reconstructing \
    object-review-photomodel object-review-photomodel-narrow object-scan-start \
    object-scan-positioning object-scan-capturing object-scan-narrow object-scan-discard; do
    file="$folder/$name.png"
    [[ -s "$file" ]] || { echo "FAIL: $file missing" >&2; exit 1; }
    [[ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] ||
        { echo "FAIL: $file is not a PNG" >&2; exit 1; }
done
echo "1 passed, 0 failed"
