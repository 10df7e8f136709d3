#!/bin/sh
# Media listing against find on a generated card tree of 100,000 entries, warm cache.
# Usage: bench.sh BUILD_DIR
set -eu
. "$(dirname "$0")/../timing.sh"
bench="$1/bench/media_listing/media_listing_bench"
runs=${RUNS:-7}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$bench" generate "$root"
echo "tree: $(find "$root" | wc -l) entries, $(find "$root" -type d | wc -l) folders"


times=$(mktemp -d)
trap 'rm -rf "$root" "$times"' EXIT
# Warm the cache, then alternate the three so drift hits each alike.
find "$root" -printf '%T@ %s %p\n' >/dev/null
"$bench" read "$root" >/dev/null
i=0
while [ $i -lt "$runs" ]; do
    append_ns "$times/find" sh -c 'find "$1" -printf "%T@ %s %p\n" >/dev/null' sh "$root"
    append_ns "$times/list" "$bench" list "$root"
    append_ns "$times/read" "$bench" read "$root"
    "$bench" stat "$root" >>"$times/stat"
    i=$((i + 1))
done

find_ns=$(median "$times/find")
list_ns=$(median "$times/list")
read_ns=$(median "$times/read")
stat_ns=$(median "$times/stat")
memory=$("$bench" read "$root")
awk -v f="$find_ns" -v l="$list_ns" -v r="$read_ns" -v s="$stat_ns" -v m="$memory" -v n="$runs" '
BEGIN {
    printf "medians of %d runs: find %.1f ms, EnumMediaItems %.1f ms, with Next %.1f ms\n",
           n, f / 1e6, l / 1e6, r / 1e6
    printf "EnumMediaItems alone / find:  %.2fx (goal <= 1.0)\n", l / f
    printf "EnumMediaItems + Next / find: %.2fx (goal <= 1.4)\n", r / f
    printf "  the one fstatat each item makes when built, alone: %.1f ms = %.2fx find;\n", s / 1e6, s / f
    printf "  EnumMediaItems + that stat, the floor under Next: %.2fx find\n", (l + s) / f
    split(m, p, " ")
    printf "items read %d, peak memory added %.1f MiB (goal <= 64)\n", p[2], p[4] / 1024
}'
