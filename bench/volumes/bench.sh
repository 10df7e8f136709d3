#!/bin/sh
# Times EnumSources on a 1,000-entry fixture mount table against findmnt and a bare libmount
# parse of the same file. Usage: bench/volumes/bench.sh BUILD_DIR
set -eu
build_dir=${1:?usage: bench.sh BUILD_DIR}
exec "$build_dir/bench/volumes/volumes_bench"
