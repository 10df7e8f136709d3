#!/bin/sh
# Acquire against cp into an ext4 (or whatever holds BUILD_DIR) destination, from sources on
# the build's own file system, on tmpfs and on an exFAT image served by the FUSE driver, in
# one run, rounds alternated, medians compared:
#   one big file:         Acquire (and Acquire with deleteAfter) vs cp SRC DST && sync DST
#   FILES files of 5 MiB: Acquire of each (and with deleteAfter) vs cp -r SRC DST && sync -f DST
# Usage: bench/media_transfer/bench.sh BUILD_DIR
#   ROUNDS (5), FILES (400), BIG_MIB (1024) shorten or lengthen it; SOURCES picks among
#   "disk tmpfs fuse" (fuse needs root, a loop device and mount.exfat-fuse); BASELINE names
#   another build whose Acquire is timed in the same rounds, for before-and-after figures.
set -eu
build_dir=$1
tool="$build_dir/bench/media_transfer/acquire_bench"
baseline=${BASELINE:+$BASELINE/bench/media_transfer/acquire_bench}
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

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f-%.2f", v[1], v[NR] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Times a command in seconds; the destination is cleared and synced beforehand, untimed.
timed() {
    rm -rf "$work/out"
    sync
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    elapsed "$start" "$end"
}

cp_one() { mkdir "$work/out" && cp "$src/big/CLIP.MOV" "$work/out/CLIP.MOV" && sync "$work/out/CLIP.MOV"; }
acquire_one() { mkdir "$work/out" && "${1:-$tool}" "$src/big" "$work/out"; }
cp_many() { cp -r "$src/many" "$work/out" && sync -f "$work/out"; }
acquire_many() { mkdir "$work/out" && "${1:-$tool}" "$src/many" "$work/out"; }

# deleteAfter removes its source: hand it a folder of hard links to folder $1 of the source,
# made before the clock starts. FAT has no hard links: there the files are moved and copied
# back afterwards, untimed.
run_move() {
    move_tool=${2:-$tool}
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
    "$move_tool" --delete-after "$src/links" "$work/out" >/dev/null
    end=$(now)
    [ "$moved_back" = 1 ] && cp "$work/out"/* "$src/$1/" && sync
    rm -rf "$src/links"
    elapsed "$start" "$end"
}

# Prints the four ratios of the Acquire timings with suffix $1 ("" or "_baseline").
report_tool() {
    label=$1
    acquire_one_s=$(median <"$work/acquire_one$2")
    move_one_s=$(median <"$work/move_one$2")
    acquire_many_s=$(median <"$work/acquire_many$2")
    move_many_s=$(median <"$work/move_many$2")
    echo "  $label $big_mib MiB file: Acquire ${acquire_one_s}s ($(spread <"$work/acquire_one$2"))  ratio $(ratio "$acquire_one_s" "$cp_one_s") (goal <= 1.05)"
    echo "  $label $big_mib MiB file: Acquire with deleteAfter ${move_one_s}s ($(spread <"$work/move_one$2"))  ratio $(ratio "$move_one_s" "$cp_one_s") against cp+sync"
    echo "  $label $files x 5 MiB: Acquire each ${acquire_many_s}s ($(spread <"$work/acquire_many$2"))  ratio $(ratio "$acquire_many_s" "$cp_many_s") (goal <= 1.25)"
    echo "  $label $files x 5 MiB: Acquire each with deleteAfter ${move_many_s}s ($(spread <"$work/move_many$2"))  ratio $(ratio "$move_many_s" "$cp_many_s") against cp -r+sync -f"
}

report() {
    cp_one_s=$(median <"$work/cp_one")
    cp_many_s=$(median <"$work/cp_many")
    echo "source $1 ($(stat -f -c %T "$src")) -> $(stat -f -c %T "$work"); medians of $rounds alternated rounds"
    echo "  cp+sync of the $big_mib MiB file ${cp_one_s}s ($(spread <"$work/cp_one")); cp -r+sync -f of $files x 5 MiB ${cp_many_s}s ($(spread <"$work/cp_many"))"
    report_tool "this build:" ""
    [ -z "$baseline" ] || report_tool "baseline:  " "_baseline"
}

for kind in $sources; do
    make_source "$kind"
    if [ -z "$src" ]; then
        echo "source $kind: cannot be made here (root, a loop device, mkfs.exfat and mount.exfat-fuse are needed)"
        continue
    fi
    for f in cp_one acquire_one move_one cp_many acquire_many move_many; do
        : >"$work/$f"
        : >"$work/${f}_baseline"
    done
    r=0
    while [ "$r" -lt "$rounds" ]; do
        timed cp_one >>"$work/cp_one"
        timed acquire_one >>"$work/acquire_one"
        [ -z "$baseline" ] || timed acquire_one "$baseline" >>"$work/acquire_one_baseline"
        run_move big >>"$work/move_one"
        [ -z "$baseline" ] || run_move big "$baseline" >>"$work/move_one_baseline"
        timed cp_many >>"$work/cp_many"
        timed acquire_many >>"$work/acquire_many"
        [ -z "$baseline" ] || timed acquire_many "$baseline" >>"$work/acquire_many_baseline"
        run_move many >>"$work/move_many"
        [ -z "$baseline" ] || run_move many "$baseline" >>"$work/move_many_baseline"
        r=$((r + 1))
    done
    report "$kind"
    drop_source
done
