#!/usr/bin/env bash
# End-to-end checks of the command-line tool: real files in a scratch
# documents folder, exit statuses and messages as a user sees them.
# usage: cli_test.sh ORVEX TESTDATA
set -uo pipefail
orvex=$1
testdata=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
docs=(--documents "$work/docs")
failures=0
passed=0

check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

fails_with() { # expected status, expected message, command...
    local status=$1 message=$2
    shift 2
    local out rc
    out=$("$@" 2>&1)
    rc=$?
    [[ $rc -eq $status && $out == *"$message"* ]] || {
        echo "   got status $rc: $out"
        return 1
    }
}

# A demo house exports to every form, whole and per room.
id=$("$orvex" "${docs[@]}" house demo)
check "demo prints an id" grep -Eq '^[0-9A-F-]{36}$' <<<"$id"
check "demo is listed" bash -c "'$orvex' --documents '$work/docs' house list | grep -q '^$id'"
for kind in nestorvale usdz obj csv; do
    for room in "" Kitchen; do
        path=$("$orvex" "${docs[@]}" house export "$id" --as "$kind" ${room:+--room "$room"})
        check "export $kind ${room:-house} writes a file" test -s "$path"
    done
done
check "video export of a house without video" \
    fails_with 1 "This house has no reference video." "$orvex" "${docs[@]}" house export "$id" --as mov
check "unknown room" \
    fails_with 1 "Choose a room to export." "$orvex" "${docs[@]}" house export "$id" --as csv --room Attic

# The demo house with its reference video (filmed in orvex-movie, in a
# library of its own): the archive verifies with one record per frame, the
# library keeps only the house and the movie shares in place.
vdocs=(--documents "$work/video-docs")
filmed=$("$orvex" "${vdocs[@]}" house demo --with-video)
check "demo with video prints an id" grep -Eq '^[0-9A-F-]{36}$' <<<"$filmed"
check "it is listed as a demo with video" \
    bash -c "'$orvex' --documents '$work/video-docs' house list | grep -qP '^$filmed\t.*\tvideo\tdemo$'"
check "nothing of the filming is left" test "$(ls -A "$work/video-docs/Houses")" = "$filmed"
filmed_archive=$("$orvex" "${vdocs[@]}" house export "$filmed" --as nestorvale)
frames=$("$orvex" house verify "$filmed_archive" | sed -n 's/^Video frames: //p')
check "the archive verifies with 20 to 30 s of frames at 15 fps" test "${frames:-0}" -ge 300 -a "${frames:-0}" -le 450
check "its movie exports in place" \
    test "$("$orvex" "${vdocs[@]}" house export "$filmed" --as mov)" = "$work/video-docs/Houses/$filmed/reference.mov"
check "house demo: an unknown option" \
    fails_with 2 "Unexpected argument: --with-sound" "$orvex" "${vdocs[@]}" house demo --with-video --with-sound
# On the filmed demo, the best view of a piece of furniture shows it: some
# tap of a 5 × 5 grid over that frame picks it. The first second of the
# film is not tracked yet, so its frames pick nothing.
seen_in_its_view() { # item name
    local frame row column
    frame=$("$orvex" "${vdocs[@]}" house view "$filmed" --item "$1") || return 1
    for row in 0.1 0.3 0.5 0.7 0.9; do
        for column in 0.1 0.3 0.5 0.7 0.9; do
            "$orvex" "${vdocs[@]}" house pick "$filmed" --frame "$frame" --at "$column,$row" |
                grep -q "^$1"$'\t' && return 0
        done
    done
    echo "   $1 is not picked on its view, frame $frame"
    return 1
}
for item in Sofa "Dining table" Refrigerator; do
    check "the filmed demo's view of $item shows it" seen_in_its_view "$item"
done
check "a frame of the first second picks nothing" \
    test "$("$orvex" "${vdocs[@]}" house pick "$filmed" --frame 1 --at 0.5,0.5)" = none

# An archive verifies, and imports as a second house with a new id.
archive=$("$orvex" "${docs[@]}" house export "$id" --as nestorvale)
check "verify names the house" bash -c "'$orvex' house verify '$archive' | grep -q '^Items: 12$'"
imported=$("$orvex" "${docs[@]}" house import "$archive")
check "import gives a new id" test "$imported" != "$id"
check "two houses listed" test "$("$orvex" "${docs[@]}" house list | wc -l)" -eq 2

# Damaged archives are refused with the archive's own messages.
head -c 28 "$archive" >"$work/short.nestorvale"
check "short archive" \
    fails_with 1 "Choose a Nestorvale .nestorvale file." "$orvex" house verify "$work/short.nestorvale"
cp "$archive" "$work/long.nestorvale" && printf 'x' >>"$work/long.nestorvale"
check "extended archive" \
    fails_with 1 "This house file is incomplete or too large." "$orvex" house verify "$work/long.nestorvale"
cp "$archive" "$work/flipped.nestorvale"
size=$(stat -c %s "$archive")
printf '\x00' | dd of="$work/flipped.nestorvale" bs=1 seek=$((size - 1)) conv=notrunc status=none
check "flipped digest" \
    fails_with 1 "This house file failed its integrity check." "$orvex" house verify "$work/flipped.nestorvale"
check "a failed import leaves the library as it was" \
    test "$("$orvex" "${docs[@]}" house list | wc -l)" -eq 2

check "remove" "$orvex" "${docs[@]}" house remove "$id"
check "removed house is gone" \
    fails_with 1 "No house with the id" "$orvex" "${docs[@]}" house remove "$id"

# The review's geometry on the video frames of a house. The demo has no
# video, so three camera records are written into a demo's house.json: a
# tracked frame 3 m in front of the sofa (frame 2), one beside it that is not
# tracked (1) and one behind the back wall, looking back into the room (3).
# Sizes are small; pick and view read only the records, never the movie.
house=$("$orvex" "${docs[@]}" house demo)
check "pick on a house without video" \
    fails_with 1 "This house has no reference video." "$orvex" "${docs[@]}" house pick "$house" --frame 1 --at 0.5,0.5
check "view on a house without video" \
    fails_with 1 "This house has no reference video." "$orvex" "${docs[@]}" house view "$house" --item Sofa
document="$work/docs/Houses/$house/house.json"
frame() { # ticks, camera matrix (column-major), tracking
    printf '{"ticks":%s,"camera":{"values":[%s]},"width":64,"height":48,"fx":50,"fy":50,"cx":31.5,"cy":23.5,"tracking":"%s"}' "$@"
}
frames="[$(frame 0 1,0,0,0,0,1,0,0,0,0,1,0,-3.2,0.8,-0.5,1 limited),\
$(frame 2000 1,0,0,0,0,1,0,0,0,0,1,0,-3.2,1,3,1 normal),\
$(frame 4000 -1,0,0,0,0,1,0,0,0,0,-1,0,-3.2,0.5,-4,1 normal)]"
sed -i "s|\"videoFrames\":\[\]|\"videoFrames\":$frames|" "$document"
pick() { "$orvex" --documents "$work/docs" house pick "$house" "$@"; }
view() { "$orvex" --documents "$work/docs" house view "$house" "$@"; }
named() { grep -Eq "^$1"$'\t''[0-9A-F-]{36}$'; } # a picked row: the name, a tab, an id
sofa=$(pick --frame 2 --at 0.5,0.63)
table=$(pick --frame 2 --at 0.5,0.77)
check "pick the sofa" named Sofa <<<"$sofa"
check "pick the coffee table in front of it" named "Coffee table" <<<"$table"
check "pick the back wall through the middle" named "Back wall" <<<"$(pick --frame 2 --at 0.5,0.5)"
check "the bottom right corner belongs to the image" named "Living room floor" <<<"$(pick --frame 2 --at 1,1)"
check "an untracked frame picks nothing" test "$(pick --frame 1 --at 0.5,0.77)" = none
check "the sofa's best view skips the frame behind the wall" test "$(view --item Sofa)" = 2
check "view by id" test "$(view --item "${sofa#*$'\t'}")" = 2
check "frame 0" fails_with 2 "The house has frames 1 to 3, not 0." pick --frame 0 --at 0.5,0.5
check "frame 4" fails_with 2 "The house has frames 1 to 3, not 4." pick --frame 4 --at 0.5,0.5
check "frame not a number" fails_with 2 "Not a whole number for --frame: 1.5" pick --frame 1.5 --at 0.5,0.5
check "point outside" fails_with 2 "The point 1.01,0.5 is not inside the image" pick --frame 1 --at 1.01,0.5
check "point not a number" fails_with 2 "Not a point X,Y: 0.5;0.5" pick --frame 1 --at "0.5;0.5"
check "pick without --at" fails_with 2 "Give the frame with --frame N and the point with --at X,Y." pick --frame 1
check "unknown item" fails_with 1 "This house has no item named “Piano”." view --item Piano
check "view without --item" fails_with 2 "Choose the item with --item ITEM" view
check "unknown house" fails_with 1 "No house with the id 0BAD0000-0000-4000-8000-000000000000." \
    "$orvex" "${docs[@]}" house pick 0BAD0000-0000-4000-8000-000000000000 --frame 1 --at 0.5,0.5
check "not a house id" fails_with 2 "Not a house id: nonsense" "$orvex" "${docs[@]}" house view nonsense --item Sofa
# With the frame in front untracked, the sofa is hidden in every view that
# remains; a second "Sofa" makes the name ambiguous.
sed -i -e 's/"tracking":"normal"},{"ticks":4000/"tracking":"limited"},{"ticks":4000/' \
    -e 's/"name":"Coffee table"/"name":"Sofa"/' "$document"
check "no clear view" fails_with 1 "No clear recorded view was found for this item. Scrub the video manually." \
    view --item "${sofa#*$'\t'}"
check "an ambiguous name lists the ids" fails_with 1 \
    "Several items are named “Sofa”: ${sofa#*$'\t'}, ${table#*$'\t'}. Give the item’s id instead." view --item Sofa
"$orvex" "${docs[@]}" house remove "$house"

# Reading never creates the documents folder; house verify sweeps what a
# killed verify left in its temporary area.
check "listing an absent documents folder creates nothing" bash -c \
    "'$orvex' --documents '$work/none' house list && '$orvex' --documents '$work/none' motion list && test ! -e '$work/none'"
area="$work/tmp/orvex-verify-$(id -u)"
mkdir -p "$area/0F.partial/unpacked"
check "verify with a leftover of a killed verify" bash -c "TMPDIR='$work/tmp' '$orvex' house verify '$archive' >/dev/null"
check "the leftover and the verify's own folder are gone" test -z "$(ls -A "$area")"

# Recordings: a movie that cannot be read is refused; one recording's
# commands do not read the others; remove deletes one.
clip=$("$orvex" "${docs[@]}" motion demo)
recordings="$work/docs/Recordings"
check "motion demo prints an id" grep -Eq '^[0-9A-F-]{36}$' <<<"$clip"
check "the demo verifies" bash -c "'$orvex' motion verify '$recordings/$clip' | grep -qx ok"
cp -r "$recordings/$clip" "$work/cut"
truncate -s $(($(stat -c %s "$work/cut/video.mov") / 2)) "$work/cut/video.mov"
check "verify a movie cut in half" \
    fails_with 1 "The recording’s video cannot be read." "$orvex" motion verify "$work/cut"
check "import refuses it" \
    fails_with 1 "The recording’s video cannot be read." "$orvex" "${docs[@]}" motion import "$work/cut"
echo "not a capture" >"$work/notes.r3d"
check "import names a file that is no capture" \
    fails_with 1 "Cannot import “$work/notes.r3d”: it is neither a recording folder" \
    "$orvex" "${docs[@]}" motion import "$work/notes.r3d"
damaged="$recordings/0BAD0000-0000-4000-8000-000000000000"
mkdir "$damaged" && mkfifo "$damaged/manifest.json"
check "info reads only its own recording" \
    bash -c "timeout 60 '$orvex' --documents '$work/docs' motion info '$clip' | grep -q '^Frames: 90$'"
rm -r "$damaged"
check "motion remove" "$orvex" "${docs[@]}" motion remove "$clip"
check "removed recording is gone" test "$(ls -A "$recordings")" = CACHEDIR.TAG
check "removing it again" \
    fails_with 1 "No recording with the id $clip." "$orvex" "${docs[@]}" motion remove "$clip"
check "not a recording id" fails_with 2 "Not a recording id: nonsense" "$orvex" "${docs[@]}" motion remove nonsense

# Recording with the simulated camera in stepped time: a small scene, one
# second, every frame kept; the recording passes the import's checks.
cat >"$work/scene.json" <<'JSON'
{
  "name": "small",
  "videoFormats": [{"width": 64, "height": 48, "framesPerSecond": 30}],
  "shapes": [
    {"kind": "box", "size": [6, 3, 0.1], "position": [0, 1.5, -3.05],
     "texture": {"pattern": "noise", "scale": 0.2}},
    {"kind": "plane", "size": [0.5, 0.5], "texture": {"pattern": "checker", "scale": 0.1},
     "path": {"keys": [{"time": 0, "position": [-1, 1.2, -2]}, {"time": 4, "position": [1, 1.2, -2]}]}}
  ],
  "camera": {"keys": [{"time": 0, "position": [0, 1.2, 0], "lookAt": [0, 1.2, -2]}]}
}
JSON
recorded=$("$orvex" "${docs[@]}" motion record --camera "simulated:$work/scene.json" --seconds 1)
check "motion record prints an id" grep -Eq '^[0-9A-F-]{36}$' <<<"$recorded"
check "the recording verifies" bash -c "'$orvex' motion verify '$recordings/$recorded' | grep -qx ok"
check "it holds one second at 30 fps" \
    bash -c "'$orvex' --documents '$work/docs' motion info '$recorded' | grep -q '^Frames: 30$'"
check "record: an unknown camera" \
    fails_with 2 "Unknown camera “webcam”" "$orvex" "${docs[@]}" motion record --camera webcam
check "record: seconds that are not a duration" \
    fails_with 2 "--seconds takes a number of seconds above 0" "$orvex" "${docs[@]}" motion record --seconds -1
echo '{"shapes": []' >"$work/broken.json"
check "record: a broken scene file" \
    fails_with 1 "The data couldn’t be read" "$orvex" "${docs[@]}" motion record --camera "simulated:$work/broken.json"
check "record: a missing scene file" \
    fails_with 1 "$work/none.json" "$orvex" "${docs[@]}" motion record --camera "simulated:$work/none.json"

# Recording with a replaying camera: the recording above played back is
# recorded again with the same frames, depth and distances.
replayed=$("$orvex" "${docs[@]}" motion record --camera "replay:$recordings/$recorded" --seconds 1)
check "the replayed recording verifies" \
    bash -c "'$orvex' motion verify '$recordings/$replayed' | grep -qx ok"
check "it holds the same 30 frames" \
    bash -c "'$orvex' --documents '$work/docs' motion info '$replayed' | grep -q '^Frames: 30$'"
# The camera is ready after its first frames, so the new recording starts a
# few frames into the old one; from there every frame measures the same.
measure() { "$orvex" "${docs[@]}" motion measure "$1" --frame "$2" --at 0.3,0.5; }
offset=""
for k in 0 1 2 3 4 5; do
    [[ "$(measure "$replayed" 1)" == "$(measure "$recorded" $((1 + k)))" ]] && { offset=$k; break; }
done
check "the replay starts with a frame of the recording" test -n "$offset"
check "a later frame measures the same" \
    test "$(measure "$replayed" 20)" = "$(measure "$recorded" $((20 + ${offset:-0})))"
check "record: a capture that is not there" \
    fails_with 1 "$work/none.r3d" "$orvex" "${docs[@]}" motion record --camera "replay:$work/none.r3d"

# A scripted house scan (orvex-movie): the built-in house scene narrowed to a
# tiny picture at 2 frames a second (tracking and the room capture look at
# depth only) and the project's built-in walks. Two rooms saved with video,
# one movie frame per record at the same ticks; the hall added later from the
# saved positioning map; the kitchen re-recorded; mistakes refused.
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
walks="$source/VantrelKit/Capture/walks"
sed '0,/{/s//{"videoFormats": [{"width": 64, "height": 48, "framesPerSecond": 2}],/' \
    "$source/platform/depth_session/simulated/scenes/house.json" >"$work/house.json"
sdocs=(--documents "$work/scan-docs")
scan=("$orvex" "${sdocs[@]}" house scan --scene "$work/house.json")
scanned=$("${scan[@]}" --path "$walks/house.json")
check "house scan prints an id" grep -Eq '^[0-9A-F-]{36}$' <<<"$scanned"
check "it is listed with two rooms and video" \
    bash -c "'$orvex' --documents '$work/scan-docs' house list | grep -qP '^$scanned\tMy house\t.*\t2 rooms\t.*\tvideo$'"
scanned_archive=$("$orvex" "${sdocs[@]}" house export "$scanned" --as nestorvale)
"$orvex" house verify "$scanned_archive" >"$work/verify.txt"
check "its archive verifies" grep -qx "Rooms: 2" "$work/verify.txt"
house_folder="$work/scan-docs/Houses/$scanned"
ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 \
    "$house_folder/reference.mov" | sort -n >"$work/movie-ticks.txt"
grep -o '"ticks":[0-9]*' "$house_folder/house.json" | cut -d: -f2 >"$work/record-ticks.txt"
check "the movie has frames" test "$(wc -l <"$work/movie-ticks.txt")" -gt 100
check "one record per movie frame, at its ticks" cmp -s "$work/movie-ticks.txt" "$work/record-ticks.txt"
check "verify counts the same frames" \
    grep -qx "Video frames: $(wc -l <"$work/movie-ticks.txt")" "$work/verify.txt"
grown=$("${scan[@]}" --path "$walks/house-hall.json" --into "$scanned")
check "house scan --into adds the hall to the same house" test "$grown" = "$scanned"
check "the house has three rooms" \
    bash -c "'$orvex' --documents '$work/scan-docs' house list | grep -qP '^$scanned\t.*\t3 rooms\t'"
replaced=$("${scan[@]}" --path "$walks/house.json" --into "$scanned" --replace Kitchen)
check "house scan --replace re-records the kitchen (the walk's room of that name)" \
    test "$replaced" = "$scanned"
check "still three rooms" \
    bash -c "'$orvex' --documents '$work/scan-docs' house list | grep -qP '^$scanned\t.*\t3 rooms\t'"
check "scan: --replace without --into" \
    fails_with 2 "--replace needs --into" "$orvex" "${sdocs[@]}" house scan --replace Kitchen
check "scan: --scene without --path" \
    fails_with 2 "--scene needs --path" "${scan[@]}"
check "scan: not a house id" fails_with 2 "Not a house id: attic" "$orvex" "${sdocs[@]}" house scan --into attic
check "scan: an unknown house" \
    fails_with 1 "No house with the id 00000000-0000-0000-0000-000000000001." \
    "${scan[@]}" --path "$walks/house-hall.json" --into 00000000-0000-0000-0000-000000000001
check "scan: an unknown room to replace" \
    fails_with 1 "The house has no room “Attic”." \
    "${scan[@]}" --path "$walks/house.json" --into "$scanned" --replace Attic
echo '{"rooms": [{"name": "A", "scan": [{"time": 0, "position": [1, 1]}]}]}' >"$work/bad-walk.json"
check "scan: a walk file with a fault names its key" \
    fails_with 1 "key “rooms[0].scan[0].position” must hold 3 numbers" \
    "${scan[@]}" --path "$work/bad-walk.json"
check "scan: a missing walk file" fails_with 1 "$work/no-walk.json" "${scan[@]}" --path "$work/no-walk.json"
mapless=$("$orvex" "${sdocs[@]}" house demo)
check "scan: a house without a positioning map cannot be continued" \
    fails_with 1 "This house has no usable positioning map. Start a new house scan instead." \
    "${scan[@]}" --path "$walks/house-hall.json" --into "$mapless"
cat >"$work/short-walk.json" <<'JSON'
{"rooms": [
  {"name": "Living room",
   "scan": [{"time": 0, "position": [2.5, 1.4, 2], "lookAt": [0.3, 0.9, 2]},
            {"time": 4, "position": [2.5, 1.4, 2], "lookAt": [0.3, 1.2, 2.5]}]},
  {"name": "Kitchen",
   "approach": [{"time": 5, "position": [4.6, 1.4, 1.9], "lookAt": [7.5, 1, 1.6]}],
   "scan": [{"time": 8, "position": [5.6, 1.4, 1.9], "lookAt": [7.5, 0.5, 0.4]}]}]}
JSON
check "scan: an approach too short to confirm the position" \
    fails_with 1 "the position was not confirmed during the approach to Kitchen." \
    "${scan[@]}" --path "$work/short-walk.json"
check "nothing is saved by a failed scan" test "$(ls "$work/scan-docs/Houses" | wc -l)" -eq 2

# LZFSE files: reference streams decode exactly, our streams read back.
check "decode a reference stream" "$orvex" lzfse decode "$testdata/lzfse/depth_256x192.lzfse" "$work/d.bin"
check "decoded bytes are the input" cmp -s "$work/d.bin" "$testdata/lzfse/depth_256x192.bin"
check "encode" "$orvex" lzfse encode "$testdata/lzfse/depth_256x192.bin" "$work/e.lzfse"
check "round trip" bash -c "'$orvex' lzfse decode '$work/e.lzfse' '$work/e.bin' && cmp -s '$work/e.bin' '$testdata/lzfse/depth_256x192.bin'"
check "damaged stream" \
    fails_with 1 "is not a complete LZFSE stream" "$orvex" lzfse decode \
    "$testdata/lzfse/depth_80x60.no_end_marker.bad.lzfse" "$work/bad.bin"
check "no output file after a failure" test ! -e "$work/bad.bin"

# A stream whose header claims 4 GiB from an empty payload is refused at
# once; the memory cap turns a regression into a failure, not a swap storm.
# (AddressSanitizer reserves terabytes of address space, so under it the cap
# is its own allocation limit.)
printf 'bvxn\xff\xff\xff\xff\0\0\0\0bvx$' >"$work/claims.lzfse"
memory_cap="ulimit -v 1000000"
# (No pipe into grep -q here: with pipefail, its early exit can fail the
# pipeline through ldd's broken pipe and pick the wrong cap.)
if [[ $(ldd "$orvex") == *libasan* ]]; then
    memory_cap="export ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}max_allocation_size_mb=1000"
fi
check "impossible block size" \
    fails_with 1 "is not a complete LZFSE stream" \
    bash -c "$memory_cap; exec '$orvex' lzfse decode '$work/claims.lzfse' '$work/claims.bin'"
check "no output file after a refused claim" test ! -e "$work/claims.bin"

# Inputs that are not regular files are refused, never waited on.
mkfifo "$work/fifo"
for command in "house verify" "house import" "house info" "lzfse decode" "lzfse encode"; do
    out=()
    [[ $command == lzfse* ]] && out=("$work/fifo.out")
    check "$command refuses a FIFO" \
        fails_with 1 "Could not read “$work/fifo”" timeout 20 "$orvex" "${docs[@]}" $command "$work/fifo" "${out[@]}"
done
check "house export of an unknown id" \
    fails_with 1 "No house with the id $id." "$orvex" "${docs[@]}" house export "$id" --as csv

# Names are the user's: a tab or line break in one cannot split a listed row
# or forge another house's id. Scripts get JSON.
house=$("$orvex" "${docs[@]}" house demo)
forged='Evil\\t00000000-0000-0000-0000-000000000000\\nX\\\\'
sed -i "s/The Amber House · Demo/$forged/" "$work/docs/Houses/$house/summary.json" \
    "$work/docs/Houses/$house/house.json"
check "a listed name stays on its row" \
    bash -c "'$orvex' --documents '$work/docs' house list | grep -c . | grep -qx 2"
check "control characters are written as escapes" \
    bash -c "'$orvex' --documents '$work/docs' house list | grep -qF \"\$house	Evil\\t00000000-0000-0000-0000-000000000000\\nX\\\\\\\\	\""
check "house list --json" \
    bash -c "'$orvex' --documents '$work/docs' house list --json | grep -qF '{\"id\":\"$house\",\"name\":\"Evil\\t00000000-0000-0000-0000-000000000000\\nX\\\\\",'"
check "house verify --json" \
    bash -c "'$orvex' house verify --json '$archive' | grep -q '\"items\":12,'"

# The motion tool's commands run in orvex-movie; orvex itself loads neither
# FFmpeg nor OpenCV.
check "orvex loads no movie libraries" bash -c "! ldd '$orvex' | grep -Eq 'libav|libopencv'"
recording=$("$orvex" "${docs[@]}" motion demo)
check "motion demo prints an id" grep -Eq '^[0-9A-F-]{36}$' <<<"$recording"
sed -i "s/\"Synthetic demo · two moving tiles\"/\"Tiles\\\\tforged\\\\n\"/" \
    "$work/docs/Recordings/$recording/manifest.json"
check "motion list escapes the name" \
    bash -c "'$orvex' --documents '$work/docs' motion list | grep -qF '$recording	Tiles\\tforged\\n	90 frames'"
check "motion list --json" \
    bash -c "'$orvex' --documents '$work/docs' motion list --json | grep -qF '\"name\":\"Tiles\\tforged\\n\",\"frames\":90,'"
check "motion info --json" \
    bash -c "'$orvex' --documents '$work/docs' motion info '$recording' --json | grep -qF '\"frames\":90,'"
for point in 2,2 nan,0.5 -0.1,0.5 0.5,1.0 1,0; do
    check "measure at $point is a usage error" \
        fails_with 2 "is not inside the image" "$orvex" "${docs[@]}" motion measure "$recording" --frame 1 --at "$point"
done
check "measure inside the image" \
    bash -c "'$orvex' --documents '$work/docs' motion measure '$recording' --frame 1 --at 0.5,0.5 | grep -q '^status: '"
for name in f.png F.PNG f.jpg f.JPEG; do
    "$orvex" "${docs[@]}" motion frame "$recording" --frame 2 --out "$work/$name" >/dev/null
done
check "PNG frames are PNG" bash -c "head -c 8 '$work/f.png' | od -An -tx1 | grep -q '89 50 4e 47'"
check "upper-case .PNG is PNG too" bash -c "head -c 8 '$work/F.PNG' | od -An -tx1 | grep -q '89 50 4e 47'"
check "JPEG frames are JPEG" bash -c "head -c 3 '$work/f.jpg' | od -An -tx1 | grep -q 'ff d8 ff'"
check ".JPEG is JPEG" bash -c "head -c 3 '$work/f.JPEG' | od -An -tx1 | grep -q 'ff d8 ff'"
check "other picture types are a usage error" \
    fails_with 2 "PNG (.png) or a JPEG" "$orvex" "${docs[@]}" motion frame "$recording" --frame 2 --out "$work/f.gif"
check "nothing written for a refused type" test ! -e "$work/f.gif"
truncate -s 100 "$work/docs/Recordings/$recording/depth.bin"
check "a depth read error fails measure" \
    fails_with 1 "depth file could not be read" "$orvex" "${docs[@]}" motion measure "$recording" --frame 5 --at 0.5,0.5

# The demo object: saved, listed, and exported in every form; the OBJ has
# the vase's 2,952 vertices and 5,760 triangles, the USDZ packages are whole
# ZIP archives, and a scan without photos has no photo archive.
odocs=(--documents "$work/object-docs")
object=$("$orvex" "${odocs[@]}" object demo)
check "object demo prints an id" grep -Eq '^[0-9A-F-]{36}$' <<<"$object"
check "the demo object is listed" \
    bash -c "'$orvex' --documents '$work/object-docs' object list | grep -qP '^$object\tSynthetic sculpture · vase\t.*Z\t5760 triangles\tPure LiDAR\tdemo$'"
check "its folder is complete" \
    test "$(ls "$work/object-docs/Objects/$object" | tr '\n' ' ')" = "scan.json summary.json surface.usdz "
for kind in model surface; do
    path=$("$orvex" "${odocs[@]}" object export "$object" --as "$kind")
    check "object $kind export is named after the object" \
        test "$(basename "$path")" = "Vantrel - Synthetic sculpture · vase.usdz"
    check "object $kind export is a whole ZIP archive" unzip -tq "$path"
done
obj=$("$orvex" "${odocs[@]}" object export "$object" --as obj)
check "object OBJ has the demo's vertices" test "$(grep -c '^v ' "$obj")" -eq 2952
check "object OBJ has the demo's triangles" test "$(grep -c '^f ' "$obj")" -eq 5760
check "photo export of the demo" \
    fails_with 1 "This scan has no source photos." "$orvex" "${odocs[@]}" object export "$object" --as photos
check "object export of an unknown kind" \
    fails_with 2 "Unknown export kind: png" "$orvex" "${odocs[@]}" object export "$object" --as png
check "object export of an unknown object" \
    fails_with 1 "No object with the id" "$orvex" "${odocs[@]}" object export A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A0A0 --as obj

# A scripted object scan: the built-in object scene narrowed to a small
# picture at 10 frames a second and a short path: two seconds aiming the box
# at the vase, then a quarter of a circle round it. The colored scan keeps
# its photos and their camera records; mistakes are refused.
sed '0,/{/s//{"videoFormats": [{"width": 160, "height": 120, "framesPerSecond": 10}],/' \
    "$source/platform/depth_session/simulated/scenes/object.json" >"$work/object.json"
cat >"$work/object-path.json" <<'JSON'
{"positioning": 2, "distance": 0.7875, "size": [0.32, 0.42, 0.32], "keys": [
  {"time": 0, "position": [1.4, 1.15, 2.15], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 2, "position": [1.4, 1.15, 2.15], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 4, "position": [1.93, 1.15, 1.93], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 6, "position": [2.15, 1.15, 1.4], "lookAt": [1.4, 0.91, 1.4]}]}
JSON
oscan=("$orvex" "${odocs[@]}" object scan --scene "$work/object.json")
colored=$("${oscan[@]}" --path "$work/object-path.json" --colored --name " Scanned vase ")
check "object scan prints an id" grep -Eq '^[0-9A-F-]{36}$' <<<"$colored"
check "the colored scan is listed under its trimmed name" \
    bash -c "'$orvex' --documents '$work/object-docs' object list | grep -qP '^$colored\tScanned vase\t.*Z\t\d+ triangles\tColored$'"
check "the colored scan keeps its photos and their camera records" \
    test -s "$work/object-docs/Objects/$colored/Images/image_0000.jpg" -a \
    -s "$work/object-docs/Objects/$colored/Images/cameras.json"
check "the colored scan's photos export" \
    unzip -tq "$("$orvex" "${odocs[@]}" object export "$colored" --as photos)"
lidar=$("${oscan[@]}" --path "$work/object-path.json")
check "a pure LiDAR scan is saved without photos" \
    bash -c "'$orvex' --documents '$work/object-docs' object list | grep -qP '^$lidar\tMy object\t.*\tPure LiDAR$'"
# A photo model of a colored scan of a whole circle (more than 20 photos):
# the package is a USDZ (uncompressed ZIP, the USD layer first, every
# entry's data on a multiple of 64 bytes) and the object is marked; a scan
# without photos is refused.
cat >"$work/object-circle.json" <<'JSON'
{"positioning": 2, "distance": 0.7875, "size": [0.32, 0.42, 0.32], "keys": [
  {"time": 0, "position": [1.4, 1.15, 2.15], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 2, "position": [1.4, 1.15, 2.15], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 4, "position": [1.93, 1.15, 1.93], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 6, "position": [2.15, 1.15, 1.4], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 8, "position": [1.93, 1.15, 0.87], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 10, "position": [1.4, 1.15, 0.65], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 12, "position": [0.87, 1.15, 0.87], "lookAt": [1.4, 0.91, 1.4]},
  {"time": 14, "position": [0.65, 1.15, 1.4], "lookAt": [1.4, 0.91, 1.4]}]}
JSON
circle=$("${oscan[@]}" --path "$work/object-circle.json" --colored --name "Circled vase")
model=$("$orvex" "${odocs[@]}" object photomodel "$circle" 2>"$work/photomodel.err")
check "object photomodel prints the model's path" \
    test "$model" = "$work/object-docs/Objects/$circle/textured.usdz"
check "object photomodel reports its progress" grep -q "100 %" "$work/photomodel.err"
check "the photo model is a whole ZIP archive" unzip -tq "$model"
# Where each entry's data starts: its local header's offset, 30 bytes, then
# the name and the extra field whose lengths the header holds at 26 and 28.
usdz_aligned() {
    local file=$1 offset names extra
    for offset in $(zipinfo -v "$file" | awk '/offset of local header from start of archive/ { print $NF }'); do
        names=$(od -An -tu2 -j $((offset + 26)) -N2 "$file" | tr -d ' ')
        extra=$(od -An -tu2 -j $((offset + 28)) -N2 "$file" | tr -d ' ')
        (( (offset + 30 + names + extra) % 64 == 0 )) || return 1
    done
}
check "the photo model's USD layer comes first" \
    test "$(zipinfo -1 "$model" | head -1)" = model.usda
check "the photo model's entries are stored" \
    test "$(zipinfo -v "$model" | grep -c 'compression method: *none (stored)')" -eq "$(zipinfo -1 "$model" | wc -l)"
check "the photo model's entries start on multiples of 64 bytes" usdz_aligned "$model"
check "the object is marked as having a photo model" \
    grep -q '"hasPhotoModel":true' "$work/object-docs/Objects/$circle/scan.json"
check "object photomodel of a scan without photos" \
    fails_with 1 "A photo model needs at least 20 source photos; this scan has 0." \
    "$orvex" "${odocs[@]}" object photomodel "$lidar"
check "object photomodel of a scan with too few photos" \
    fails_with 1 "needs at least 20 source photos" "$orvex" "${odocs[@]}" object photomodel "$colored"
check "object photomodel of an unknown object" \
    fails_with 1 "No object with the id" "$orvex" "${odocs[@]}" object photomodel A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A0A0
check "object scan: --scene without --path" \
    fails_with 2 "--scene needs --path" "${oscan[@]}"
check "object scan: a missing path file" \
    fails_with 1 "$work/none.json" "${oscan[@]}" --path "$work/none.json"
echo '{"keys": []}' >"$work/empty-path.json"
check "object scan: a path without keyframes" \
    fails_with 1 "keys" "${oscan[@]}" --path "$work/empty-path.json"
cat >"$work/down-path.json" <<'JSON'
{"keys": [{"time": 0, "position": [1.4, 1.6, 1.4], "rotation": [0, -90, 0]},
          {"time": 3, "position": [1.4, 1.6, 1.4], "rotation": [0, -90, 0]}]}
JSON
check "object scan: a box that never found a direction" \
    fails_with 1 "The box was never placed" "${oscan[@]}" --path "$work/down-path.json"

# Command-line mistakes exit with 2.
check "unknown command" fails_with 2 "Unknown command" "$orvex" house paint
check "missing option value" fails_with 2 "needs a value" "$orvex" house export "$imported" --as
# Every command in the help reaches its handler in one of the two programs:
# an unknown option word makes each stop at its own argument checks.
while read -r group name; do
    check "$group $name has a handler" bash -c "out=\$('$orvex' $group $name --no-such-word 2>&1); \
        [[ \$? -eq 2 && \$out != *'Unknown command'* && \$out != *'runs only'* ]]"
done < <("$orvex" --help | awk '$1 == "orvex" && NF >= 3 && $2 != "[--documents" { print $2, $3 }')

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
