#!/usr/bin/env bash
# How long the command-line tool takes for commands that touch no movie, and
# how many shared libraries the dynamic loader has to map for it. Startup cost
# is paid by every invocation of a script that loops over files, so it is
# measured on tiny inputs where it dominates.
#
# usage: bench/cli_startup.sh ORVEX [RUNS] [EXTRA_BINARY ...]
#   ORVEX          the orvex binary (a Release or RelWithDebInfo build)
#   RUNS           runs per command (default 20)
#   EXTRA_BINARY   further programs whose library count is reported too,
#                  e.g. build/dev/SorvaneKit/SorvaneCore_tests
#
# Prints, per command, the mean CPU time (user + system) in milliseconds.
set -euo pipefail
orvex=$(realpath "$1")
runs=${2:-20}
shift $(($# >= 2 ? 2 : 1))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVEX_DOCUMENTS="$work/docs"

# A three-byte stream (one raw block), a small library with one house and
# that house's archive.
printf 'bvx-\3\0\0\0abcbvx$' >"$work/tiny.lzfse"
id=$("$orvex" house demo)
archive=$("$orvex" house export "$id" --as nestorvale)

libraries() { # program: the shared libraries the loader maps for it
    ldd "$1" | grep -c '=>\|ld-linux' || true
}

# Mean task-clock over the runs, from perf when it may count, otherwise from
# GNU time (coarser: 10 ms ticks, so the sum over all runs is used).
cpu_ms() {
    if perf stat -x, -e task-clock true >/dev/null 2>&1; then
        perf stat -r "$runs" -x, -e task-clock "$@" 2>&1 >/dev/null |
            awk -F, '/task-clock/ { printf "%.1f", $1 }'
    else
        local total=0 t
        for ((i = 0; i < runs; i++)); do
            t=$({ /usr/bin/time -f '%U %S' "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -1)
            total=$(awk -v a="$total" -v t="$t" 'BEGIN { split(t, p, " "); print a + p[1] + p[2] }')
        done
        awk -v s="$total" -v n="$runs" 'BEGIN { printf "%.1f", s * 1000 / n }'
    fi
}

echo "libraries: $(libraries "$orvex") orvex"
for program in "$@"; do
    echo "libraries: $(libraries "$program") $(basename "$program")"
done
echo "mean CPU over $runs runs:"
printf '  %7s ms  %s\n' "$(cpu_ms "$orvex" lzfse decode "$work/tiny.lzfse" "$work/tiny.out")" \
    "lzfse decode (3-byte stream)"
printf '  %7s ms  %s\n' "$(cpu_ms "$orvex" house list)" "house list (one house)"
printf '  %7s ms  %s\n' "$(cpu_ms "$orvex" house verify "$archive")" \
    "house verify (demo house archive, $(stat -c %s "$archive") bytes)"
printf '  %7s ms  %s\n' "$(cpu_ms "$orvex" motion list)" "motion list (empty)"
