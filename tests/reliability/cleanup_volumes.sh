#!/bin/sh
# Run by ctest after the real-volume suites, also when they failed or crashed: unmounts what
# they mounted, detaches their loop devices and removes their folders. Touches nothing outside
# the folders they create (usbsource-volume-PID-* in the temporary folder), and only those
# whose test process has ended, so that another run going on beside this one is left alone.
tmp=${TMPDIR:-/tmp}
for work in "$tmp"/usbsource-volume-*; do
    [ -d "$work" ] || continue
    pid=$(basename "$work" | cut -d- -f3)
    kill -0 "$pid" 2>/dev/null && continue
    grep -F " $work/" /proc/self/mountinfo | cut -d' ' -f5 | while read -r escaped; do
        # mountinfo writes space, tab, newline and backslash as \ooo; %b wants \0ooo
        mount_point=$(printf '%b' "$(printf '%s' "$escaped" | sed 's/\\\([0-7]\{3\}\)/\\0\1/g')")
        fusermount -u -z "$mount_point" 2>/dev/null || umount -l "$mount_point" 2>/dev/null
    done
    # Loop devices over a file in the folder: card.img, or a disk served by a FUSE helper.
    losetup -l -n -O NAME,BACK-FILE 2>/dev/null | while read -r device file; do
        case $file in "$work"/*) losetup -d "$device" ;; esac
    done
    rm -rf "$work"
done
exit 0
