#!/usr/bin/env bash
# Builds the launcher file's fuzz target with clang and runs it for a while over a copy of the
# seed corpus; a crash or a broken check fails the run, and the input that did it is kept in
# the build folder.
#
#   tests/fuzz/run.sh [--seconds N] [--build DIR] [-- more libFuzzer options]
#
# Exits with 77 when clang or its fuzzer runtime is missing, which the test counts as skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=30
build=$here/../../build-fuzz
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done

cxx=${FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
    echo "$cxx is not installed: not fuzzing"
    exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
    2>"$probe/log"; then
    echo "$cxx cannot build a fuzz target (libclang-rt-dev missing?): not fuzzing"
    sed 's/^/  /' "$probe/log"
    exit 77
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-2}"

# libFuzzer adds what it finds to its first corpus folder: a copy, never the seeds themselves.
corpus=$probe/corpus
cp -r "$here/corpus" "$corpus"
mkdir -p "$build/crashes"
status=0
"$build/fuzz_profile" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -dict="$here/profile.dict" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/" -error_exitcode=1 -timeout_exitcode=1 \
    "$@" "$corpus" || status=$?
if [ "$status" -ne 0 ]; then
    echo "fuzzing failed; the input is in $build/crashes/"
    exit 1
fi
