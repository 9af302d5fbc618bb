#!/usr/bin/env bash
# Kills the orvex command-line tool with SIGKILL at random moments while it
# saves, imports, records, creates or deletes, and checks after every kill
# that the documents folder holds only complete items or the temporary names
# that the next run sweeps away, that the next run sweeps them, and that every
# item it lists opens and verifies.
#
# usage: crash-harness.sh [--trials N] [--operations LIST] [--orvex PATH]
#                         [--seed N] [--keep-failures DIR]
#
# Needs bash, coreutils, grep and sed; nothing else.
set -uo pipefail
shopt -s nullglob dotglob

all_operations=(house-save house-import motion-import motion-record
                house-demo motion-demo object-demo motion-remove)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_root=$(cd "$here/../.." && pwd)

usage() {
    cat >&2 <<EOF
usage: ${0##*/} [--trials N] [--operations LIST] [--orvex PATH] [--seed N] [--keep-failures DIR]
  --trials N          kills per operation (default 200)
  --operations LIST   comma-separated, from: ${all_operations[*]} (default: all)
  --orvex PATH        the orvex program (default: the build's tools/orvex/orvex)
  --seed N            seeds the random kill times, so that a run can be repeated
  --keep-failures DIR copies the folder of every failed trial into DIR
EOF
    exit 2
}

trials=200
operations=("${all_operations[@]}")
orvex=
seed=
keep=
while (($#)); do
    case $1 in
    --trials) [[ ${2-} =~ ^[0-9]+$ ]] || usage; trials=$2; shift 2 ;;
    --operations) [[ -n ${2-} ]] || usage; IFS=, read -ra operations <<<"$2"; shift 2 ;;
    --orvex) [[ -n ${2-} ]] || usage; orvex=$2; shift 2 ;;
    --seed) [[ ${2-} =~ ^[0-9]+$ ]] || usage; seed=$2; shift 2 ;;
    --keep-failures) [[ -n ${2-} ]] || usage; keep=$2; shift 2 ;;
    *) usage ;;
    esac
done
for op in "${operations[@]}"; do
    [[ " ${all_operations[*]} " == *" $op "* ]] || { echo "unknown operation: $op" >&2; usage; }
done
if [[ -z $orvex ]]; then
    for build in ci release asan; do
        if [[ -x $source_root/build/$build/tools/orvex/orvex ]]; then
            orvex=$source_root/build/$build/tools/orvex/orvex
            break
        fi
    done
fi
[[ -x $orvex ]] || { echo "no orvex program (build it, or give --orvex PATH)" >&2; exit 2; }
orvex=$(cd "$(dirname "$orvex")" && pwd)/${orvex##*/}
[[ -n $seed ]] && RANDOM=$seed

# Trials run in memory where there is some: they copy folders all the time.
scratch=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && scratch=/dev/shm
work=$(mktemp -d "$scratch/orvex-crash.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
if [[ -n $keep ]]; then
    mkdir -p "$keep" || exit 2
    keep=$(cd "$keep" && pwd)
fi

uuid_pattern='^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$'
is_uuid() { [[ $1 =~ $uuid_pattern ]]; }
# The temporary names the tool documents: working folders and files being
# written (see platform/files/WorkingFolder.h and AtomicOutputFile.h).
is_working_folder() { [[ $1 == ?*.partial ]]; }
is_temporary_file() { [[ $1 =~ ^\..+\.[0-9A-Za-z]+\.tmp$ ]]; }

now_us() { local t=${EPOCHREALTIME/./}; echo $((10#$t)); }
seconds() { printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)); }
random30() { echo $(((RANDOM << 15) | RANDOM)); }
# One argument a line; nothing at all for none.
lines() { (($# == 0)) || printf "%s\n" "$@"; }
# Sleeps without starting a process, so that short delays stay short: a read
# with a time limit on a pipe nobody writes to.
exec {never}<> <(:)
nap() { read -r -t "$1" -u "$never" _; }

# ---------------------------------------------------------------- one trial
# State of the trial being checked; every check appends to `problems`.
trial_name= trial_op= trial_delay= trial_docs= trial_tmp=
problems=()
leftovers_before=0
leftovers_after=0

problem() { problems+=("$*"); }

tool() { # runs orvex on the trial's folders
    TMPDIR=$trial_tmp "$orvex" --documents "$trial_docs" "$@"
}

# The files an item needs before it may be called complete.
required_files() { # kind folder
    case $1 in
    Houses)
        echo house.json summary.json
        grep -q '"hasVideo":true' "$2/summary.json" 2>/dev/null && echo reference.mov
        ;;
    Recordings) echo manifest.json video.mov depth.bin ;;
    Objects) echo scan.json summary.json surface.usdz ;;
    esac
}

# Before any further run: each entry of the libraries is a complete item or a
# documented temporary name; temporaries are counted, anything else is
# half visible.
check_entries_before_sweep() {
    local library entry name inner file
    for library in Houses Recordings Objects Exports; do
        [[ -d $trial_docs/$library ]] || continue
        for entry in "$trial_docs/$library"/*; do
            name=${entry##*/}
            if is_working_folder "$name" && [[ -d $entry && ! -L $entry ]]; then
                leftovers_before=$((leftovers_before + 1))
                continue
            fi
            if is_temporary_file "$name" && [[ -f $entry && ! -L $entry ]]; then
                leftovers_before=$((leftovers_before + 1))
                continue
            fi
            if [[ $library == Recordings && $name == CACHEDIR.TAG && -f $entry ]]; then
                continue
            fi
            if ! is_uuid "$name" || [[ ! -d $entry || -L $entry ]]; then
                problem "half visible: $library/$name is neither an item nor a temporary name"
                continue
            fi
            # Files being written one level down are temporaries too.
            local temporaries=0 others=0
            for inner in "$entry"/*; do
                if is_temporary_file "${inner##*/}"; then
                    temporaries=$((temporaries + 1))
                else
                    others=$((others + 1))
                fi
            done
            leftovers_before=$((leftovers_before + temporaries))
            if [[ $library == Exports ]]; then
                ((others + temporaries > 0)) ||
                    problem "half visible: Exports/$name is an empty export folder"
                continue
            fi
            for file in $(required_files "$library" "$entry"); do
                [[ -f $entry/$file ]] ||
                    problem "half visible: $library/$name lacks $file"
            done
        done
    done
}

# After the listing commands: nothing with a temporary name is left, in the
# libraries, one level down, or in the trial's temporary folder.
check_swept() {
    local library entry inner
    for library in Houses Recordings Objects Exports; do
        for entry in "$trial_docs/$library"/*; do
            if is_working_folder "${entry##*/}" || is_temporary_file "${entry##*/}"; then
                problem "left after the sweep: $library/${entry##*/}"
                leftovers_after=$((leftovers_after + 1))
                continue
            fi
            [[ -d $entry ]] || continue
            for inner in "$entry"/*; do
                if is_temporary_file "${inner##*/}"; then
                    problem "left after the sweep: $library/${entry##*/}/${inner##*/}"
                    leftovers_after=$((leftovers_after + 1))
                fi
            done
        done
    done
    # What a killed run staged outside the documents folder (the system's
    # temporary folder, this trial's own) must not pile up either.
    for entry in "$trial_tmp"/*; do
        [[ ${entry##*/} == orvex-verify-* && -z $(ls -A "$entry") ]] && continue
        problem "left after the sweep: temporary folder entry ${entry##*/}"
        leftovers_after=$((leftovers_after + 1))
    done
}

# No process of the killed command's group lives on. A zombie is dead, only
# not yet reaped; a large process (a sanitizer's) takes a moment to end after
# SIGKILL, so a live one gets five seconds before it counts.
check_group_gone() { # pgid
    local stat rest state pgrp live tries
    for ((tries = 0; tries < 50; tries++)); do
        live=
        for stat in /proc/[0-9]*/stat; do
            read -r rest 2>/dev/null <"$stat" || continue
            rest=${rest##*) }
            read -r state _ pgrp _ <<<"$rest"
            if [[ $pgrp == "$1" && $state != Z ]]; then
                live=${stat//[^0-9]/}
                break
            fi
        done
        [[ -z $live ]] && return
        sleep 0.1
    done
    problem "process $live of the killed command still runs"
    kill -KILL -- "-$1" 2>/dev/null
}

# Library ids as listed; the listings are the runs that sweep.
listed_houses=() listed_recordings=() listed_objects=()
declare -A house_facts recording_frames object_triangles

run_listings() {
    local out
    if ! out=$(tool house list --json 2>&1); then
        problem "house list failed: $out"
    fi
    mapfile -t listed_houses < <(grep -oE '"id":"[0-9A-Fa-f-]{36}"' <<<"$out" | cut -d'"' -f4)
    if ! out=$(tool motion list --json 2>&1); then
        problem "motion list failed: $out"
    fi
    mapfile -t listed_recordings < <(grep -oE '"id":"[0-9A-Fa-f-]{36}"' <<<"$out" | cut -d'"' -f4)
    if ! out=$(tool object list 2>&1); then
        problem "object list failed: $out"
    fi
    mapfile -t listed_objects < <(grep -oE '^[0-9A-Fa-f-]{36}' <<<"$out")
    object_triangles=()
    local line
    while IFS=$'\t' read -r line; do
        [[ $line =~ ^([0-9A-Fa-f-]{36}).*$'\t'([0-9]+)\ triangles ]] &&
            object_triangles[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    done <<<"$out"
}

# Every folder of a library is listed: one the listing skips would be an
# item that is there but cannot be opened.
check_folders_listed() {
    local library entry name ids
    for library in Houses Recordings Objects; do
        ids=" $(listed_in "$library" | tr "\n" " ") "
        for entry in "$trial_docs/$library"/*; do
            name=${entry##*/}
            [[ $library == Recordings && $name == CACHEDIR.TAG ]] && continue
            [[ $ids == *" $name "* ]] ||
                problem "not listed: $library/$name is in the folder but not in the listing"
        done
    done
}

# Opens and verifies every listed item; records what each holds.
verify_items() {
    local id out info archive
    house_facts=()
    for id in "${listed_houses[@]}"; do
        if ! info=$(tool house info "$trial_docs/Houses/$id/house.json" --json 2>&1); then
            problem "house $id: info failed: $info"
            continue
        fi
        if ! archive=$(tool house export "$id" --as nestorvale 2>&1); then
            problem "house $id: export failed: $archive"
            continue
        fi
        if ! out=$(tool house verify "$archive" --json 2>&1); then
            problem "house $id: its archive does not verify: $out"
        elif [[ $out != "$info" ]]; then
            problem "house $id: the archive holds $out, the library $info"
        fi
        rm -rf "$(dirname "$archive")"
        house_facts[$id]=$(sed 's/"name":"[^"]*",//; s/"id":"[^"]*",//' <<<"$info")
    done
    recording_frames=()
    for id in "${listed_recordings[@]}"; do
        if ! info=$(tool motion info "$id" --json 2>&1); then
            problem "recording $id: info failed: $info"
            continue
        fi
        if ! out=$(tool motion verify "$trial_docs/Recordings/$id" 2>&1) || [[ $out != ok ]]; then
            problem "recording $id: verify says: $out"
        fi
        [[ $info =~ \"frames\":([0-9]+) ]] && recording_frames[$id]=${BASH_REMATCH[1]}
    done
    for id in "${listed_objects[@]}"; do
        for kind in surface obj; do
            if ! out=$(tool object export "$id" --as "$kind" 2>&1) || [[ ! -s $out ]]; then
                problem "object $id: $kind export failed: $out"
                continue
            fi
            rm -rf "$(dirname "$out")"
        done
    done
}

# ------------------------------------------------------------ the operations
# Each operation has a template documents folder, the command, the library
# its item lives in, and (from an undisturbed run) the complete item's facts.
declare -A op_template op_library op_duration op_expected op_target op_weighted
declare -A op_command
template_ids_houses=() template_ids_recordings=() template_ids_objects=()

ids_in() { # folder
    local entry
    for entry in "$1"/*; do
        is_uuid "${entry##*/}" && echo "${entry##*/}"
    done
}

prepare() {
    local base=$work/base id out
    mkdir -p "$base/tmp"
    run_base() { TMPDIR=$base/tmp "$orvex" --documents "$base/docs" "$@"; }
    # Items that are there before every trial and must come through intact.
    run_base house demo >/dev/null &&
        run_base motion demo >/dev/null &&
        run_base object demo >/dev/null || { echo "cannot make the template" >&2; exit 1; }
    mapfile -t template_ids_houses < <(ids_in "$base/docs/Houses")
    mapfile -t template_ids_recordings < <(ids_in "$base/docs/Recordings")
    mapfile -t template_ids_objects < <(ids_in "$base/docs/Objects")

    # Inputs, made once: an archive of a demo house with its video, a
    # recording folder outside any library, a tiny house scene.
    local source_docs=$work/sources
    mkdir -p "$source_docs/tmp"
    id=$(TMPDIR=$source_docs/tmp "$orvex" --documents "$source_docs/docs" house demo --with-video) &&
        out=$(TMPDIR=$source_docs/tmp "$orvex" --documents "$source_docs/docs" \
            house export "$id" --as nestorvale) &&
        cp "$out" "$work/demo.nestorvale" || { echo "cannot make the house archive" >&2; exit 1; }
    id=$(TMPDIR=$source_docs/tmp "$orvex" --documents "$source_docs/docs" motion demo) &&
        cp -a "$source_docs/docs/Recordings/$id" "$work/recording" ||
        { echo "cannot make the recording folder" >&2; exit 1; }
    rm -rf "$source_docs"
    # The built-in house scene at a tiny picture and 2 frames a second (the
    # scan looks at depth only) with the built-in walk: a scan in about a
    # second that still saves two rooms, a mesh and a video.
    sed '0,/{/s//{"videoFormats": [{"width": 64, "height": 48, "framesPerSecond": 2}],/' \
        "$source_root/platform/depth_session/simulated/scenes/house.json" >"$work/house.json"

    op_command[house-save]="house scan --scene $work/house.json --path $source_root/VantrelKit/Capture/walks/house.json"
    op_command[house-import]="house import $work/demo.nestorvale"
    op_command[motion-import]="motion import $work/recording"
    op_command[motion-record]="motion record --seconds 1"
    op_command[house-demo]="house demo"
    op_command[motion-demo]="motion demo"
    op_command[object-demo]="object demo"
    op_command[motion-remove]="motion remove ${template_ids_recordings[0]}"
    op_library=([house-save]=Houses [house-import]=Houses [house-demo]=Houses
                [motion-import]=Recordings [motion-record]=Recordings [motion-demo]=Recordings
                [motion-remove]=Recordings [object-demo]=Objects)
    op_weighted=([motion-record]=1)
}

# The ids listed in the operation's library after a trial.
listed_in() {
    case $1 in
    Houses) lines "${listed_houses[@]}" ;;
    Recordings) lines "${listed_recordings[@]}" ;;
    Objects) lines "${listed_objects[@]}" ;;
    esac
}

# What a complete item of the library holds, as the checks recorded it.
facts_of() { # library id
    case $1 in
    Houses) echo "${house_facts[$2]-}" ;;
    Recordings) echo "${recording_frames[$2]-}" ;;
    Objects) echo "${object_triangles[$2]-}" ;;
    esac
}

template_ids() {
    case $1 in
    Houses) lines "${template_ids_houses[@]}" ;;
    Recordings) lines "${template_ids_recordings[@]}" ;;
    Objects) lines "${template_ids_objects[@]}" ;;
    esac
}

# Starts the operation in a session of its own (so that orvex-movie, which
# orvex starts for movie commands, is killed with it), kills the group after
# `delay` microseconds (none: lets it finish) and sets `run_status`,
# `run_output`, `run_elapsed`.
run_status= run_output= run_elapsed=
run_operation() { # op delay-us|none
    local -a command
    read -ra command <<<"${op_command[$1]}"
    local start pid
    start=$(now_us)
    TMPDIR=$trial_tmp setsid "$orvex" --documents "$trial_docs" "${command[@]}" \
        >"$trial_dir/stdout" 2>"$trial_dir/stderr" &
    pid=$!
    if [[ $2 != none ]]; then
        nap "$(seconds "$2")"
        kill -KILL -- "-$pid" 2>/dev/null
    fi
    # (quietly: the shell would report the kill)
    wait "$pid" 2>/dev/null
    run_status=$?
    run_elapsed=$(($(now_us) - start))
    run_output=$(<"$trial_dir/stdout")
    [[ $2 != none ]] && check_group_gone "$pid"
}

new_trial() { # op name
    trial_op=$1
    trial_name=$2
    trial_dir=$work/trial
    rm -rf "$trial_dir"
    mkdir -p "$trial_dir/tmp"
    cp -a "$work/template/$1" "$trial_dir/docs"
    trial_docs=$trial_dir/docs
    trial_tmp=$trial_dir/tmp
    problems=()
}

# Calibrates an operation: the template, its undisturbed duration and the
# facts of the complete item it makes (for a removal: of the item removed).
calibrate() { # op
    local op=$1 library=${op_library[$1]}
    rm -rf "$work/template/$op"
    mkdir -p "$work/template"
    cp -a "$work/base/docs" "$work/template/$op"
    new_trial "$op" calibration
    run_listings
    verify_items
    if [[ $op == motion-remove ]]; then
        op_target[$op]=${template_ids_recordings[0]}
        op_expected[$op]=$(facts_of "$library" "${op_target[$op]}")
    fi
    leftovers_before=0 leftovers_after=0
    run_operation "$op" none
    if ((run_status != 0)); then
        echo "$op: the undisturbed run failed ($run_status): $(<"$trial_dir/stderr")" >&2
        exit 1
    fi
    op_duration[$op]=$run_elapsed
    check_entries_before_sweep
    run_listings
    check_swept
    check_folders_listed
    verify_items
    if [[ $op != motion-remove ]]; then
        op_expected[$op]=$(facts_of "$library" "$run_output")
        [[ -n ${op_expected[$op]} ]] || problem "the undisturbed run's item $run_output is not listed"
    fi
    if ((${#problems[@]})); then
        printf '%s: the undisturbed run already fails: %s\n' "$op" "${problems[@]}" >&2
        exit 1
    fi
}

# The kill time: uniform over 1.1 times the undisturbed run; weighted towards
# the end (the largest of three draws) where the end is what matters.
pick_delay() { # op
    local limit=$((op_duration[$1] * 11 / 10)) r=$(random30)
    if [[ -n ${op_weighted[$1]-} ]]; then
        local r2=$(random30) r3=$(random30)
        ((r2 > r)) && r=$r2
        ((r3 > r)) && r=$r3
    fi
    echo $((limit * r / 1073741824))
}

declare -A count_trials count_killed count_absent count_complete count_before count_after count_failed

trial() { # op number
    local op=$1 library=${op_library[$1]} delay
    new_trial "$op" "$2"
    delay=$(pick_delay "$op")
    trial_delay=$(seconds "$delay")
    leftovers_before=0 leftovers_after=0
    run_operation "$op" "$delay"

    local killed=0
    case $run_status in
    0) ;;
    137) killed=1 ;;
    *) problem "the command failed on its own (status $run_status): $(<"$trial_dir/stderr")" ;;
    esac

    check_entries_before_sweep
    run_listings
    check_swept
    check_folders_listed
    verify_items

    # The item is there completely, or not at all.
    local id outcome=absent
    local -a before after added
    mapfile -t before < <(template_ids "$library")
    mapfile -t after < <(listed_in "$library")
    added=()
    for id in "${after[@]}"; do
        [[ " ${before[*]} " == *" $id "* ]] || added+=("$id")
    done
    if [[ $op == motion-remove ]]; then
        ((${#added[@]} == 0)) || problem "a removal added ${added[*]}"
        if [[ " ${after[*]} " == *" ${op_target[$op]} "* ]]; then
            outcome=complete
            [[ $(facts_of "$library" "${op_target[$op]}") == "${op_expected[$op]}" ]] ||
                problem "the recording being removed is listed but holds $(facts_of "$library" "${op_target[$op]}") frames, not ${op_expected[$op]}"
            ((killed)) || problem "the removal finished but the recording is still listed"
        fi
    else
        if ((${#added[@]} > 1)); then
            problem "more than one new item: ${added[*]}"
        elif ((${#added[@]} == 1)); then
            outcome=complete
            [[ $(facts_of "$library" "${added[0]}") == "${op_expected[$op]}" ]] ||
                problem "the new item ${added[0]} holds $(facts_of "$library" "${added[0]}"), an undisturbed run ${op_expected[$op]}"
            ((killed)) || [[ $run_output == "${added[0]}" ]] ||
                problem "the command printed “$run_output”, the new item is ${added[0]}"
        elif ((!killed)); then
            problem "the command finished (printed “$run_output”) but no new item is listed"
        fi
    fi
    # The items that were there before the trial are all still there
    # (the one a removal takes aside).
    local library_name
    for library_name in Houses Recordings Objects; do
        mapfile -t before < <(template_ids "$library_name")
        mapfile -t after < <(listed_in "$library_name")
        for id in "${before[@]}"; do
            [[ $op == motion-remove && $id == "${op_target[$op]}" ]] && continue
            [[ " ${after[*]} " == *" $id "* ]] || problem "$library_name/$id was there before and is gone"
        done
    done

    count_trials[$op]=$((${count_trials[$op]:-0} + 1))
    count_killed[$op]=$((${count_killed[$op]:-0} + killed))
    if [[ $outcome == complete ]]; then
        count_complete[$op]=$((${count_complete[$op]:-0} + 1))
    else
        count_absent[$op]=$((${count_absent[$op]:-0} + 1))
    fi
    count_before[$op]=$((${count_before[$op]:-0} + leftovers_before))
    count_after[$op]=$((${count_after[$op]:-0} + leftovers_after))
    if ((${#problems[@]})); then
        count_failed[$op]=$((${count_failed[$op]:-0} + 1))
        local line
        for line in "${problems[@]}"; do
            echo "FAILED: trial $2 of $op, killed after ${trial_delay} s: $line"
        done
        if [[ -n $keep ]]; then
            local kept=$keep/$op-trial-$2
            rm -rf "$kept"
            cp -a "$trial_dir" "$kept"
            echo "        its folder is kept in $kept"
        fi
    fi
}

# ------------------------------------------------------------------- the run
started=$(now_us)
prepare
for op in "${operations[@]}"; do
    calibrate "$op"
    echo "$op: an undisturbed run takes $(seconds "${op_duration[$op]}") s; $trials trials"
    count_trials[$op]=0
    for ((n = 1; n <= trials; n++)); do
        trial "$op" "$n"
    done
done

printf "\n%-14s %7s %7s %7s %9s %6s %7s %7s %12s\n" operation trials killed absent complete \
    "left>" ">swept" failed "undisturbed"
failed_total=0
for op in "${operations[@]}"; do
    printf "%-14s %7d %7d %7d %9d %6d %7d %7d %12s\n" "$op" "${count_trials[$op]:-0}" \
        "${count_killed[$op]:-0}" "${count_absent[$op]:-0}" "${count_complete[$op]:-0}" \
        "${count_before[$op]:-0}" "${count_after[$op]:-0}" "${count_failed[$op]:-0}" \
        "$(seconds "${op_duration[$op]}")"
    failed_total=$((failed_total + ${count_failed[$op]:-0}))
done
echo "killed: kills that landed while the command ran; absent/complete: the item after the"
echo "trial; left>: temporaries seen before the next run; >swept: left after it (must be 0)"
echo "wall time: $(seconds $(($(now_us) - started))) s"
((failed_total == 0))
