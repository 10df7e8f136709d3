#!/bin/sh
# Acquire against cp into an ext4 (or whatever holds BUILD_DIR) destination, from sources on
# the build's own file system, on tmpfs and on an exFAT image served by the FUSE driver, in
# one run, rounds alternated, medians compared:
#   one big file:         Acquire (and Acquire with deleteAfter) vs cp SRC DST && sync DST
#   FILES files of 5 MiB: Acquire of each (and with deleteAfter) vs cp -r SRC DST && sync -f DST
# Usage: bench/media_transfer/bench.sh BUILD_DIR
#   ROUNDS (5), FILES (400), BIG_MIB (1024) shorten or lengthen it; SOURCES picks among
#   "disk tmpfs fuse" (fuse needs root, a loop device and mount.exfat-fuse); BASELINE names
#   other builds (separated by spaces) whose Acquire is timed in the same rounds, for
#   before-and-after figures. Each round times the builds in a rotated order, and each ratio
#   is given twice: of the medians, and the median of the rounds' own ratios, which a machine
#   whose load drifts between rounds disturbs less.
set -eu
. "$(dirname "$0")/../timing.sh"
build_dir=$1
builds="$build_dir ${BASELINE:-}"
work="$build_dir/media-transfer-bench"
rounds=${ROUNDS:-5}
files=${FILES:-400}
big_mib=${BIG_MIB:-1024}
sources=${SOURCES:-disk tmpfs fuse}

tmpfs_dir=""
fuse_mount=""
loop=""
trap 'drop_source; rm -rf "$work"' EXIT
rm -rf "$work"
mkdir -p "$work"

# Fills SOURCE_ROOT/big and SOURCE_ROOT/many.
fill() {
    mkdir -p "$1/big" "$1/many"
    head -c $((big_mib << 20)) /dev/urandom >"$1/big/CLIP.MOV"
    i=0
    while [ "$i" -lt "$files" ]; do
        head -c 5242880 /dev/urandom >"$1/many/$(printf 'IMG_%05d.JPG' "$i")"
        i=$((i + 1))
    done
    sync
}

# Sets src to the folder that holds a filled source of kind $1; empty when it cannot be made.
make_source() {
    src=""
    case $1 in
    disk) fill "$work/src" && src="$work/src" ;;
    tmpfs)
        tmpfs_dir=$(mktemp -d /dev/shm/usbsource-bench-XXXXXX)
        fill "$tmpfs_dir" && src="$tmpfs_dir"
        ;;
    fuse)
        if [ "$(id -u)" != 0 ] || ! command -v mount.exfat-fuse >/dev/null || ! command -v mkfs.exfat >/dev/null; then
            return 0
        fi
        truncate -s $(((big_mib + files * 5) * 2 + 256))M "$work/exfat.img"
        mkfs.exfat -L BENCH "$work/exfat.img" >/dev/null
        loop=$(losetup --find --show "$work/exfat.img")
        mkdir "$work/card"
        mount.exfat-fuse "$loop" "$work/card" >/dev/null 2>&1
        fuse_mount="$work/card"
        fill "$work/card" && src="$work/card"
        ;;
    esac
}

# Frees what make_source took, so that each kind has the machine's memory and disk to itself.
drop_source() {
    if [ -n "$fuse_mount" ]; then
        fusermount -u "$fuse_mount" 2>/dev/null || fusermount -u -z "$fuse_mount"
        fuse_mount=""
    fi
    [ -n "$loop" ] && losetup -d "$loop"
    loop=""
    [ -n "$tmpfs_dir" ] && rm -rf "$tmpfs_dir"
    tmpfs_dir=""
    rm -rf "$work/src" "$work/card" "$work/exfat.img"
}

cp_one() { mkdir "$work/out" && cp "$src/big/CLIP.MOV" "$work/out/CLIP.MOV" && sync "$work/out/CLIP.MOV"; }
acquire_one() { mkdir "$work/out" && "$1" "$src/big" "$work/out"; }
cp_many() { cp -r "$src/many" "$work/out" && sync -f "$work/out"; }
acquire_many() { mkdir "$work/out" && "$1" "$src/many" "$work/out"; }

# deleteAfter removes its source: tool $2 is handed a folder of hard links to folder $1 of
# the source, made before the clock starts. FAT has no hard links: there the files are moved
# and copied back afterwards, untimed.
run_move() {
    rm -rf "$work/out" "$src/links"
    mkdir "$work/out" "$src/links"
    moved_back=0
    for f in "$src/$1"/*; do
        if ! ln "$f" "$src/links/" 2>/dev/null; then
            mv "$f" "$src/links/"
            moved_back=1
        fi
    done
    sync
    start=$(now)
    "$2" --delete-after "$src/links" "$work/out" >/dev/null
    end=$(now)
    [ "$moved_back" = 1 ] && cp "$work/out"/* "$src/$1/" && sync
    rm -rf "$src/links"
    elapsed "$start" "$end"
}

acquire_tool() { echo "$1/bench/media_transfer/acquire_bench"; }

# The builds' indices (0 is this build), rotated by round $1.
rotation() {
    echo "$builds" | awk -v r="$1" '{ for (i = 0; i < NF; i++) printf "%d ", (i + r) % NF }'
}
build_at() { echo "$builds" | awk -v i="$1" '{ print $(i + 1) }'; }

# Median of the rounds' ratios of timings file $1 to timings file $2.
paired() {
    paste "$1" "$2" | awk '{ printf "%.6f\n", $1 / $2 }' | median | awk '{ printf "%.3f", $1 }'
}

# One figure: label $1, timings $2 against reference timings $3.
figure() {
    t=$(median <"$2")
    echo "    $1 ${t}s ($(spread <"$2"))  ratio $(ratio "$t" "$(median <"$3")"), by round $(paired "$2" "$3")"
}

report() {
    echo "source $1 ($(stat -f -c %T "$src")) -> $(stat -f -c %T "$work"); medians of $rounds alternated rounds"
    echo "  cp+sync of the $big_mib MiB file $(median <"$work/cp_one")s ($(spread <"$work/cp_one")); cp -r+sync -f of $files x 5 MiB $(median <"$work/cp_many")s ($(spread <"$work/cp_many"))"
    for i in $(rotation 0); do
        [ "$i" = 0 ] && echo "  this build ($(build_at 0)):" || echo "  baseline $(build_at "$i"):"
        figure "$big_mib MiB file, Acquire (goal <= 1.05):" "$work/acquire_one_$i" "$work/cp_one"
        figure "$big_mib MiB file, with deleteAfter:" "$work/move_one_$i" "$work/cp_one"
        figure "$files x 5 MiB, Acquire each (goal <= 1.25):" "$work/acquire_many_$i" "$work/cp_many"
        figure "$files x 5 MiB, with deleteAfter:" "$work/move_many_$i" "$work/cp_many"
    done
}

for kind in $sources; do
    make_source "$kind"
    if [ -z "$src" ]; then
        echo "source $kind: cannot be made here (root, a loop device, mkfs.exfat and mount.exfat-fuse are needed)"
        continue
    fi
    : >"$work/cp_one"
    : >"$work/cp_many"
    for i in $(rotation 0); do
        for f in acquire_one move_one acquire_many move_many; do : >"$work/${f}_$i"; done
    done
    r=0
    while [ "$r" -lt "$rounds" ]; do
        order=$(rotation "$r")
        timed_fresh cp_one >>"$work/cp_one"
        for i in $order; do timed_fresh acquire_one "$(acquire_tool "$(build_at "$i")")" >>"$work/acquire_one_$i"; done
        for i in $order; do run_move big "$(acquire_tool "$(build_at "$i")")" >>"$work/move_one_$i"; done
        timed_fresh cp_many >>"$work/cp_many"
        for i in $order; do timed_fresh acquire_many "$(acquire_tool "$(build_at "$i")")" >>"$work/acquire_many_$i"; done
        for i in $order; do run_move many "$(acquire_tool "$(build_at "$i")")" >>"$work/move_many_$i"; done
        r=$((r + 1))
    done
    report "$kind"
    drop_source
done
