#!/bin/sh
# Compares the library's defined dynamic symbols (demangled) with the expected list.
set -eu
library=$1
expected=$2
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
nm -D --defined-only -C "$library" | cut -d' ' -f3- | sort -u >"$actual"
if ! sort -u "$expected" | diff -u - "$actual"; then
    echo "exported symbols differ from $expected (- expected, + actual)" >&2
    exit 1
fi
echo "exports match: $(wc -l <"$actual") symbols"
