#!/bin/sh
# The shipped library holds none of the test seams of the copy, the walk, the resolution and the
# removal: their sources are built without them (platform/linux/test_seams.h), so not one symbol
# of a seam remains.
set -eu
library=$1
symbols=$(mktemp)
trap 'rm -f "$symbols"' EXIT
nm -C "$library" >"$symbols"
if grep -E 'CopySeam|FatSeam|ResolveSeam|RemovalSeam|ReportCopyStage|TestSeam|AttributeSeam' "$symbols"; then
    echo "$library holds test seams" >&2
    exit 1
fi
echo "no test seam among $(wc -l <"$symbols") symbols"
