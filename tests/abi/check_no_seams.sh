#!/bin/sh
# The shipped library holds none of the copy's and the walk's test seams: their sources are
# built without them (platform/linux/test_seams.h), so not one symbol of a seam remains.
set -eu
library=$1
symbols=$(mktemp)
trap 'rm -f "$symbols"' EXIT
nm -C "$library" >"$symbols"
if grep -E 'CopySeam|FatSeam|ReportCopyStage|CopyTestSeam|FatAttributeSeam' "$symbols"; then
    echo "$library holds test seams" >&2
    exit 1
fi
echo "no test seam among $(wc -l <"$symbols") symbols"
