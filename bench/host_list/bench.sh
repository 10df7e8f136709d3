#!/bin/sh
# fxhost list (text and --json, written to a file) against the library's own listing with Next
# (bench/media_listing "read": properties and absolute name of every item) on the same
# generated card of 100,000 entries, warm cache, rounds alternated; then fxhost's peak memory.
# Usage: bench.sh BUILD_DIR
#   RUNS (7) sets the rounds; BASELINE names another build whose fxhost (with its own library)
#   is timed in the same rounds, for before-and-after figures.
set -eu
. "$(dirname "$0")/../timing.sh"
build_dir=$1
fxhost="$build_dir/fxhost"
lister="$build_dir/bench/media_listing/media_listing_bench"
baseline=${BASELINE:+$BASELINE/fxhost}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
card="$work/BENCHCARD"
"$lister" generate "$card"
"$build_dir/bench/host_list/host_list_bench" "$work/sysroot" "$card"
export USBSOURCE_SYSROOT="$work/sysroot"
echo "card: $(find "$card" | wc -l) entries"

# Appends the elapsed nanoseconds of one run of "$@" (stdout to a file) to the file $1.
timed() {
    times=$1
    shift
    start=$(now_ns)
    "$@" >"$work/out"
    echo $(($(now_ns) - start)) >>"$times"
}
# Peak resident KiB of "$@" with stdout thrown away.
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

"$lister" read "$card" >/dev/null
"$fxhost" list "$card" >/dev/null
: >"$work/text_baseline"
: >"$work/json_baseline"
i=0
while [ $i -lt "$runs" ]; do
    timed "$work/read" "$lister" read "$card"
    timed "$work/text" "$fxhost" list "$card"
    timed "$work/json" "$fxhost" --json list "$card"
    if [ -n "$baseline" ]; then
        timed "$work/text_baseline" "$baseline" list "$card"
        timed "$work/json_baseline" "$baseline" --json list "$card"
    fi
    i=$((i + 1))
done

items=$("$fxhost" list "$card" | wc -l)
peak=$(peak_kib "$fxhost" list "$card")
peak_json=$(peak_kib "$fxhost" --json list "$card")
base_peak=0
[ -z "$baseline" ] || base_peak=$(peak_kib "$baseline" list "$card")
mkdir "$work/EMPTY"
"$build_dir/bench/host_list/host_list_bench" "$work/sysroot" "$work/EMPTY"
empty=$(peak_kib "$fxhost" list "$work/EMPTY")
base_empty=0
[ -z "$baseline" ] || base_empty=$(peak_kib "$baseline" list "$work/EMPTY")

awk -v r="$(median "$work/read")" -v t="$(median "$work/text")" -v j="$(median "$work/json")" \
    -v bt="$(median "$work/text_baseline")" -v bj="$(median "$work/json_baseline")" \
    -v n="$runs" -v items="$items" -v peak="$peak" -v peakj="$peak_json" -v empty="$empty" \
    -v bpeak="$base_peak" -v bempty="$base_empty" '
function per100k(kib) { return kib / 1024 * 100000 / items }
# The peak, then what the card added to the start-up footprint of an empty card.
function memory(name, kib, empty) {
    printf "%s peak memory %.1f MiB for %d items = %.1f MiB per 100,000 (goal <= 32);\n",
           name, kib / 1024, items, per100k(kib)
    printf "    an empty card %.1f MiB, so the items add %.1f MiB per 100,000\n", empty / 1024,
           per100k(kib - empty)
}
BEGIN {
    printf "medians of %d runs: library with Next %.1f ms, fxhost list %.1f ms, --json %.1f ms\n",
           n, r / 1e6, t / 1e6, j / 1e6
    printf "fxhost list / library with Next:        %.2fx (goal <= 1.2)\n", t / r
    printf "fxhost --json list / library with Next: %.2fx (goal <= 1.2)\n", j / r
    memory("fxhost list", peak, empty)
    printf "fxhost --json list peak memory %.1f MiB\n", peakj / 1024
    if (bt != "") {
        printf "baseline fxhost list:        %.1f ms = %.2fx\n", bt / 1e6, bt / r
        printf "baseline fxhost --json list: %.1f ms = %.2fx\n", bj / 1e6, bj / r
        memory("baseline fxhost list", bpeak, bempty)
    }
}'
