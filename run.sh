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

work=$(mktemp -d)
pids=()
cleanup() {
    trap - INT TERM EXIT
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Polls a command until it succeeds, for at most $1 seconds.
await() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
has_number() { grep -qx '[0-9][0-9]*' "$1"; }
# openbox names itself before it has taken over the screen; its client list comes last.
wm_ready() { xprop -root | grep -q '^_NET_CLIENT_LIST(WINDOW)'; }
tray_ready() { xwininfo -root -tree | grep -q '("panel" "trayer")'; }
icon_ready() { xwininfo -root -tree | grep -A 6 '("panel" "trayer")' | grep -q '"tenmado"'; }
bar_ready() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$1" --name '^Tenmado$'); do
        xwininfo -id "$id" | grep -q 'Absolute upper-left Y:  0' && return 0
    done
    return 1
}
bar_painted() {
    import -window root "$1" &&
        [ "$(convert "$1" -crop 1x1+300+10 -format '%[hex:p{0,0}]' info:)" != "000000" ]
}

# Xvfb picks a free display number itself and writes it to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/Xvfb.log" &
pids+=($!)
await 20 has_number "$work/display" || { cat "$work/Xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
await 10 xdpyinfo || { echo "The virtual display did not answer." >&2; exit 1; }

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
await 20 wm_ready || { echo "openbox did not start." >&2; exit 1; }

trayer --edge bottom --align right --widthtype request --height 24 \
    --transparent false --tint 0xcccccc >"$work/trayer.log" 2>&1 &
pids+=($!)
await 20 tray_ready || { echo "trayer did not start." >&2; exit 1; }

# No session bus here: the tray icon then embeds itself into trayer the X11 way.
mkdir -m 700 "$work/runtime"
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=0 NO_AT_BRIDGE=1 "$exe" &
tenmado=$!
pids+=($tenmado)
if ! await 15 bar_ready "$tenmado"; then
    echo "The bar did not appear." >&2
    exit 1
fi

mkdir -p build/screenshots
shot="$PWD/build/screenshots/run.png"
await 5 icon_ready || echo "The tray icon did not appear." >&2
await 5 bar_painted "$shot" || true
echo "Tenmado runs on the virtual display $DISPLAY."
echo "Screenshot: $shot"
echo "Press Ctrl-C to stop."
wait "$tenmado"
