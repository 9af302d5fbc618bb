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

# LZFSE files: reference streams decode exactly, our streams read back.
check "decode a reference stream" "$orvex" lzfse decode "$testdata/lzfse/depth_256x192.lzfse" "$work/d.bin"
check "decoded bytes are the input" cmp -s "$work/d.bin" "$testdata/lzfse/depth_256x192.bin"
check "encode" "$orvex" lzfse encode "$testdata/lzfse/depth_256x192.bin" "$work/e.lzfse"
check "round trip" bash -c "'$orvex' lzfse decode '$work/e.lzfse' '$work/e.bin' && cmp -s '$work/e.bin' '$testdata/lzfse/depth_256x192.bin'"
check "damaged stream" \
    fails_with 1 "is not a complete LZFSE stream" "$orvex" lzfse decode \
    "$testdata/lzfse/depth_80x60.no_end_marker.bad.lzfse" "$work/bad.bin"
check "no output file after a failure" test ! -e "$work/bad.bin"

# Command-line mistakes exit with 2.
check "unknown command" fails_with 2 "Unknown command" "$orvex" house paint
check "missing option value" fails_with 2 "needs a value" "$orvex" house export "$imported" --as

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
