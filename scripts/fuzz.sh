#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fuzz.sh [build dir]: configures and builds the libFuzzer targets with clang (build/fuzz by
# default) and runs their short, repeatable CTest runs over the seeds in fuzz/corpus/. What a
# run finds new stays in the build tree.
#
# A longer search of one target, from the top of the source tree, e.g.:
#   build/fuzz/fuzz/config_fuzz -runs=1000000 -max_len=4096 build/fuzz/fuzz/config-found \
#       fuzz/corpus/config
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$top/build/fuzz}")

CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDORIX_BUILD_FUZZERS=ON >/dev/null
cmake --build "$dir" -j2 --target fuzzers
ctest --test-dir "$dir" -R '_fuzz$' --output-on-failure
