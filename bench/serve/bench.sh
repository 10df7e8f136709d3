#!/bin/sh
# fxhost serve's first screen of thumbnails and one thumbnail, as ratios; see serve_bench.cpp.
# Usage: bench.sh BUILD_DIR
set -eu
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
"$1/bench/serve/serve_bench" "$base"
