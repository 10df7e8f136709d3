#!/bin/sh
# What reading the capture dates adds to an import, against copying the same files, in one
# run on a warm card (the files were just written, so they are in the page cache):
#   10,000 files, half JPEG and half CR3, dates read as import reads them before it copies,
#   against cp -r SRC DST && sync -f DST of the same folder. Goal: ratio <= 0.1.
# Usage: bench/photo_import/bench.sh BUILD_DIR (ROUNDS, FILES, JPEG_BYTES, RAW_BYTES may be set)
set -eu
. "$(dirname "$0")/../timing.sh"
build_dir=$1
tool="$build_dir/bench/photo_import/capture_dates_bench"
work="$build_dir/photo-import-bench"
rounds=${ROUNDS:-3}
files=${FILES:-10000}
jpeg_bytes=${JPEG_BYTES:-262144}
raw_bytes=${RAW_BYTES:-524288}

rm -rf "$work"
mkdir -p "$work/card"
"$tool" write "$work/card" "$files" "$jpeg_bytes" "$raw_bytes"
sync


copy() { cp -r "$work/card" "$work/out" && sync -f "$work/out"; }
dates() { "$tool" read "$work/card"; }

: >"$work/copy"
: >"$work/dates"
r=0
while [ "$r" -lt "$rounds" ]; do
    timed_fresh copy >>"$work/copy"
    timed_fresh dates >>"$work/dates"
    r=$((r + 1))
done
copy_s=$(median <"$work/copy")
dates_s=$(median <"$work/dates")
fs=$(stat -f -c %T "$work")
echo "file system: $fs; medians of $rounds alternated rounds"
echo "$files files (JPEG $jpeg_bytes B, CR3 $raw_bytes B): cp -r+sync -f ${copy_s}s  capture dates ${dates_s}s  ratio $(ratio "$dates_s" "$copy_s") (goal <= 0.1)"
rm -rf "$work"
