#!/bin/sh
# fxhost's card walk (AuditCard: folders read, the listing compared) against find on the
# media listing's tree of 100,000 entries, warm cache.
# Usage: bench.sh BUILD_DIR
set -eu
. "$(dirname "$0")/../timing.sh"
generate="$1/bench/media_listing/media_listing_bench"
bench="$1/bench/card_audit/card_audit_bench"
runs=${RUNS:-7}
root=$(mktemp -d)
times=$(mktemp -d)
trap 'rm -rf "$root" "$times"' EXIT
"$generate" generate "$root"
echo "tree: $(find "$root" | wc -l) entries, $(find "$root" -type d | wc -l) folders"


# Warm the cache, then alternate so drift hits each alike.
find "$root" -printf '%T@ %s %p\n' >/dev/null
"$bench" "$root" >/dev/null
i=0
while [ $i -lt "$runs" ]; do
    append_ns "$times/find" sh -c 'find "$1" -printf "%T@ %s %p\n" >/dev/null' sh "$root"
    append_ns "$times/names" find "$root"
    "$bench" "$root" | awk '{ print $1 }' >>"$times/audit"
    i=$((i + 1))
done

find_ns=$(median "$times/find")
names_ns=$(median "$times/names")
audit_ns=$(median "$times/audit")
compared=$("$bench" "$root" | awk '{ print $2 }')
awk -v f="$find_ns" -v n="$names_ns" -v a="$audit_ns" -v c="$compared" -v r="$runs" '
BEGIN {
    printf "medians of %d runs: find -printf (the listing reference) %.1f ms, find (names only) %.1f ms, card walk %.1f ms (%d listed files compared)\n",
           r, f / 1e6, n / 1e6, a / 1e6, c
    printf "card walk / find -printf: %.2fx (goal <= 0.5)\n", a / f
    printf "card walk / find, names only: %.2fx\n", a / n
}'
