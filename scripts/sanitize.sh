#!/usr/bin/env bash
# Builds the unit and window tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs them. The desktop tests are left out: they drive the program through a
# private X server with timeouts sized for a normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
jobs=${JOBS:-2}

# -O1 keeps the tests quick; frame pointers give whole stacks in reports.
flags="-O1 -g1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

# Only what the two labels run: the program itself and the benchmarks are not needed.
mapfile -t targets < <(ctest --test-dir "$build" -N -L '^(unit|windows)$' 2>/dev/null |
    sed -n 's/^ *Test *#[0-9]*: \(unit\|windows\)\.\(.*\)$/\1_\2/p')
if [ ${#targets[@]} -eq 0 ]; then
    echo "no unit or window tests found in $build" >&2
    exit 1
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Any report ends the test with a failure; leaks are looked for as well, and so are statics read
# before they are made.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" -L '^(unit|windows)$' --output-on-failure -j "$jobs"
