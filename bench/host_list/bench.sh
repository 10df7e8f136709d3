#!/bin/sh
# fxhost list (text and --json, written to a file) against the library's own listing with Next
# (bench/media_listing "read": properties and absolute name of every item) on the same
# generated card of 100,000 entries, warm cache, rounds alternated; then fxhost's peak memory.
# Usage: bench.sh BUILD_DIR
set -eu
build_dir=$1
fxhost="$build_dir/fxhost"
lister="$build_dir/bench/media_listing/media_listing_bench"
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
card="$work/BENCHCARD"
"$lister" generate "$card"
"$build_dir/bench/host_list/host_list_bench" "$work/sysroot" "$card"
export USBSOURCE_SYSROOT="$work/sysroot"
echo "card: $(find "$card" | wc -l) entries"

now_ns() { date +%s%N; }
# Appends the elapsed nanoseconds of one run of "$@" (stdout to a file) to the file $1.
timed() {
    times=$1
    shift
    start=$(now_ns)
    "$@" >"$work/out"
    echo $(($(now_ns) - start)) >>"$times"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

"$lister" read "$card" >/dev/null
"$fxhost" list "$card" >/dev/null
i=0
while [ $i -lt "$runs" ]; do
    timed "$work/read" "$lister" read "$card"
    timed "$work/text" "$fxhost" list "$card"
    timed "$work/json" "$fxhost" --json list "$card"
    i=$((i + 1))
done

items=$("$fxhost" list "$card" | wc -l)
peak_kib=$(/usr/bin/time -f %M "$fxhost" list "$card" 2>&1 >/dev/null | tail -n 1)
mkdir "$work/EMPTY"
"$build_dir/bench/host_list/host_list_bench" "$work/sysroot" "$work/EMPTY"
empty_kib=$(/usr/bin/time -f %M "$fxhost" list "$work/EMPTY" 2>&1 >/dev/null | tail -n 1)

awk -v r="$(median "$work/read")" -v t="$(median "$work/text")" -v j="$(median "$work/json")" \
    -v n="$runs" -v items="$items" -v peak="$peak_kib" -v empty="$empty_kib" '
BEGIN {
    printf "medians of %d runs: library with Next %.1f ms, fxhost list %.1f ms, --json %.1f ms\n",
           n, r / 1e6, t / 1e6, j / 1e6
    printf "fxhost list / library with Next:        %.2fx (goal <= 1.2)\n", t / r
    printf "fxhost --json list / library with Next: %.2fx (goal <= 1.2)\n", j / r
    printf "fxhost list peak memory %.1f MiB for %d items = %.1f MiB per 100,000 (goal <= 32);",
           peak / 1024, items, peak / 1024 * 100000 / items
    printf " an empty card %.1f MiB\n", empty / 1024
}'
