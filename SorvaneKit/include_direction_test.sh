#!/usr/bin/env bash
# The motion kit's units include one another in one direction only:
#   Models <- DepthStorage, TrackSeparation, DemoClip, Capture, CaptureImport <- Export <- ReviewModel
#   <- qt models (ReviewModel/qt, Capture/qt) <- ReviewView/qt <- App/qt
# and CaptureImport <- Replay (the replaying camera) <- Capture/qt.
# A unit may include itself and the units listed for it below; tests are free.
# usage: include_direction_test.sh SORVANEKIT_FOLDER
set -euo pipefail
kit="$1"

declare -A allowed=(
    [Models]="Models"
    [DepthStorage]="Models DepthStorage"
    [TrackSeparation]="Models TrackSeparation"
    [DemoClip]="Models DepthStorage DemoClip"
    [Export]="Models Export"
    [ReviewModel]="Models DepthStorage TrackSeparation Export ReviewModel"
    [ReviewModel/qt]="Models DepthStorage ReviewModel ReviewModel/qt"
    [Capture]="Models DepthStorage Capture"
    [Capture/qt]="Models DepthStorage Capture Replay Capture/qt"
    # DemoClip only for the test captures (TestCaptures.h) made from its frames.
    [CaptureImport]="Models DepthStorage DemoClip CaptureImport"
    # The replaying camera reads every capture the import reads.
    [Replay]="Models DepthStorage CaptureImport Replay"
    [ReviewView/qt]="Models ReviewModel ReviewModel/qt ReviewView/qt"
    [App/qt]="Models DepthStorage DemoClip CaptureImport Capture/qt ReviewModel/qt ReviewView/qt App/qt"
)

# The unit of a path below the kit: its folder, with /qt when it is Qt code.
unit_of() {
    local rest="${1#"$kit"/}"
    local top="${rest%%/*}"
    [[ "$rest" == "$top"/qt/* ]] && top="$top/qt"
    echo "$top"
}

failures=0
while IFS= read -r -d '' file; do
    from="$(unit_of "$file")"
    [[ -v "allowed[$from]" ]] || { echo "FAIL: $file: unit $from has no rule" >&2; failures=$((failures + 1)); continue; }
    while IFS= read -r target; do
        to="$(unit_of "$kit/$target")"
        if [[ " ${allowed[$from]} " != *" $to "* ]]; then
            echo "FAIL: $file includes SorvaneKit/$target ($from -> $to)" >&2
            failures=$((failures + 1))
        fi
    done < <(sed -n 's|^#include "SorvaneKit/\([^"]*\)".*|\1|p' "$file")
done < <(find "$kit" \( -name '*.h' -o -name '*.cpp' \) ! -name '*_test.cpp' -print0)

if ((failures > 0)); then
    echo "$failures include(s) against the direction" >&2
    exit 1
fi
echo "1 passed, 0 failed"
