#!/bin/sh
# Acquire against cp on the same file system, in one run, rounds alternated, medians compared.
#   one 1 GiB file:       Acquire (and Acquire with deleteAfter) vs cp SRC DST && sync DST
#   2,000 files of 5 MiB: Acquire of each vs cp -r SRC DST && sync -f DST
# Usage: bench/media_transfer/bench.sh BUILD_DIR  (ROUNDS and FILES may be set to shorten it)
set -eu
build_dir=$1
tool="$build_dir/bench/media_transfer/acquire_bench"
work="$build_dir/media-transfer-bench"
rounds=${ROUNDS:-5}
files=${FILES:-2000}

rm -rf "$work"
mkdir -p "$work/big" "$work/many"
head -c 1073741824 /dev/urandom >"$work/big/CLIP.MOV"
i=0
while [ "$i" -lt "$files" ]; do
    head -c 5242880 /dev/urandom >"$work/many/$(printf 'IMG_%05d.JPG' "$i")"
    i=$((i + 1))
done
sync

now() { date +%s.%N; }

# Times a command in seconds; the destination is cleared and synced beforehand, untimed.
timed() {
    rm -rf "$work/out" "$work/links"
    sync
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    elapsed "$start" "$end"
}

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

cp_one() { mkdir "$work/out" && cp "$work/big/CLIP.MOV" "$work/out/CLIP.MOV" && sync "$work/out/CLIP.MOV"; }
acquire_one() { mkdir "$work/out" && "$tool" "$work/big" "$work/out"; }
# deleteAfter removes its source: hand it a folder of hard links, made before the clock starts.
move_one() { "$tool" --delete-after "$work/links" "$work/out"; }
cp_many() { cp -r "$work/many" "$work/out" && sync -f "$work/out"; }
acquire_many() { mkdir "$work/out" && "$tool" "$work/many" "$work/out"; }

run_move_one() {
    rm -rf "$work/out" "$work/links"
    mkdir "$work/out" "$work/links"
    ln "$work/big/CLIP.MOV" "$work/links/CLIP.MOV"
    sync
    start=$(now)
    move_one
    end=$(now)
    elapsed "$start" "$end"
}

: >"$work/cp_one" ; : >"$work/acquire_one" ; : >"$work/move_one"
: >"$work/cp_many" ; : >"$work/acquire_many"
r=0
while [ "$r" -lt "$rounds" ]; do
    timed cp_one >>"$work/cp_one"
    timed acquire_one >>"$work/acquire_one"
    run_move_one >>"$work/move_one"
    r=$((r + 1))
done
r=0
while [ "$r" -lt "$rounds" ]; do
    timed cp_many >>"$work/cp_many"
    timed acquire_many >>"$work/acquire_many"
    r=$((r + 1))
done

cp_one_s=$(median <"$work/cp_one")
acquire_one_s=$(median <"$work/acquire_one")
move_one_s=$(median <"$work/move_one")
cp_many_s=$(median <"$work/cp_many")
acquire_many_s=$(median <"$work/acquire_many")
fs=$(stat -f -c %T "$work")
echo "file system: $fs; medians of $rounds alternated rounds of each"
echo "1 GiB file:  cp+sync ${cp_one_s}s  Acquire ${acquire_one_s}s  ratio $(ratio "$acquire_one_s" "$cp_one_s") (goal <= 1.05)"
echo "1 GiB file:  Acquire with deleteAfter ${move_one_s}s  ratio $(ratio "$move_one_s" "$cp_one_s") against cp+sync"
echo "$files x 5 MiB: cp -r+sync -f ${cp_many_s}s  Acquire each ${acquire_many_s}s  ratio $(ratio "$acquire_many_s" "$cp_many_s") (goal <= 1.25)"
rm -rf "$work"
