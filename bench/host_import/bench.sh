#!/bin/sh
# fxhost import, plain and with a backup folder, the backup also under --delete-after, against
# cp of the same card and sync of what it wrote, in one run, rounds alternated, medians
# compared. Every copy lands on the file system that holds BUILD_DIR; the card is a folder
# there too, presented as a removable volume by a fixture system root.
#   plain:                 fxhost import CARD DEST             vs cp -r CARD DEST && sync
#   backup:                fxhost import CARD DEST --backup B  vs cp -r CARD DEST B && sync
#   backup, delete-after:  the same, with --delete-after       vs the same cp, then rm -r CARD
# fxhost reads each backup back from its medium (and, under --delete-after, the first copy
# and the card file again) where cp trusts the page cache: the ratios price that evidence.
# Usage: bench/host_import/bench.sh BUILD_DIR
#   ROUNDS (5), FILES (100 photos of 5 MiB), BIG_MIB (256, one clip) size it.
set -eu
. "$(dirname "$0")/../timing.sh"
build_dir=$1
fxhost="$build_dir/fxhost"
rounds=${ROUNDS:-5}
files=${FILES:-100}
big_mib=${BIG_MIB:-256}
work="$build_dir/host-import-bench"
trap 'rm -rf "$work"' EXIT
rm -rf "$work"
mkdir -p "$work/pristine/DCIM/100BENCH"
head -c $((big_mib << 20)) /dev/urandom >"$work/pristine/DCIM/100BENCH/MVI_0001.MP4"
i=0
while [ "$i" -lt "$files" ]; do
    head -c 5242880 /dev/urandom >"$work/pristine/DCIM/100BENCH/$(printf 'IMG_%04d.JPG' "$i")"
    i=$((i + 1))
done
card="$work/BENCHCARD"
cp -a "$work/pristine" "$card"
"$build_dir/bench/host_list/host_list_bench" "$work/sysroot" "$card"
export USBSOURCE_SYSROOT="$work/sysroot"
sync

# A fresh card and no copies, untimed.
reset() {
    rm -rf "$work/dest" "$work/backup" "$work/cp"
    if [ ! -d "$card/DCIM/100BENCH" ] || [ -z "$(ls "$card/DCIM/100BENCH")" ]; then
        rm -rf "$card"
        cp -a "$work/pristine" "$card"
    fi
    sync
}
# Appends the nanoseconds of "$@" to the file $1, after a reset; fails on a failed run.
round() {
    out=$1
    shift
    reset
    start=$(now_ns)
    "$@" >/dev/null
    echo $(($(now_ns) - start)) >>"$out"
}
cp_plain() { cp -r "$card" "$work/cp" && sync -f "$work/cp"; }
cp_backup() { cp -r "$card" "$work/cp" && cp -r "$work/cp" "$work/backup" && sync -f "$work/cp"; }
cp_move() { cp_backup && rm -r "$card/DCIM/100BENCH"; }
fx() { "$fxhost" import "$card" "$work/dest" --no-history "$@"; }

for name in fx_plain cp_plain fx_backup cp_backup fx_move cp_move; do : >"$work/$name"; done
r=0
while [ "$r" -lt "$rounds" ]; do
    round "$work/cp_plain" cp_plain
    round "$work/fx_plain" fx
    round "$work/cp_backup" cp_backup
    round "$work/fx_backup" fx --backup "$work/backup"
    round "$work/cp_move" cp_move
    round "$work/fx_move" fx --backup "$work/backup" --delete-after
    r=$((r + 1))
done

awk -v n="$rounds" -v files="$files" -v big="$big_mib" \
    -v fp="$(median "$work/fx_plain")" -v cp="$(median "$work/cp_plain")" \
    -v fb="$(median "$work/fx_backup")" -v cb="$(median "$work/cp_backup")" \
    -v fm="$(median "$work/fx_move")" -v cm="$(median "$work/cp_move")" '
BEGIN {
    printf "card: %d photos of 5 MiB and a %d MiB clip; medians of %d rounds\n", files, big, n
    printf "plain import:         fxhost %.2f s, cp+sync %.2f s: %.2fx\n", fp / 1e9, cp / 1e9, fp / cp
    printf "with a backup:        fxhost %.2f s, cp+sync %.2f s: %.2fx\n", fb / 1e9, cb / 1e9, fb / cb
    printf "backup, delete-after: fxhost %.2f s, cp+sync+rm %.2f s: %.2fx\n", fm / 1e9, cm / 1e9,
           fm / cm
}'
