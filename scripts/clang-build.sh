#!/usr/bin/env bash
# Builds everything with clang in build-clang/ (the program, its tests and benchmarks), where
# a virtual function hidden by another of the same name stops the build: gcc says nothing
# of it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-clang}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-Werror=overloaded-virtual" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
