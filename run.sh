#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tenmado on the current display. Without a
# display it starts a virtual one (Xvfb, openbox, trayer), saves a screenshot of it and keeps
# everything running until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/qtwayland-source.sh build || true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tenmado
exe="$PWD/build/tenmado"

if [ -n "${DISPLAY:-}" ]; then
    exec "$exe"
fi

# The same private desktop as the desktop tests', from their harness.
exec python3 tests/desktop/run_desktop.py "$exe"
