#!/usr/bin/env bash
# Installs the Debian packages of the lists named, those not yet installed, after one line that
# says what will be installed and how much room it takes.
#
#   scripts/deps.sh LIST...       install what the lists name (run, virtual-desktop, test)
#   scripts/deps.sh --list LIST...  print their packages, one a line, and install nothing
#
# run is what building and running the program needs, on X11 and on Wayland; virtual-desktop
# adds the private display ./run.sh starts where there is none; test adds what the tests
# drive or check the program with. Another program holding the package manager (an unattended
# upgrade, say) is waited for, up to TENMADO_APT_WAIT seconds (15 minutes unless set).
set -euo pipefail

run_packages=(
    g++ cmake ninja-build pkg-config dpkg-dev
    qt6-base-dev qt6-base-dev-tools libqt6svg6 libglib2.0-dev
    libxcb1-dev libxcb-xinput-dev libxcb-sync-dev libx11-dev
    qt6-wayland qt6-wayland-dev qt6-wayland-dev-tools qt6-base-private-dev
    libwayland-dev wayland-protocols
    fonts-ipafont-gothic fonts-dejavu-extra
)
# From Debian 13 on, the layer surfaces come from the release's own LayerShellQt for Qt 6 (the
# package of that name in Debian 12 is for Qt 5, which the build does not take).
. /etc/os-release 2>/dev/null || true
if [ "${ID:-}" = debian ] && [ "${VERSION_ID%%.*}" -ge 13 ] 2>/dev/null; then
    run_packages+=(liblayershellqtinterface-dev)
fi
virtual_desktop_packages=(
    xvfb openbox trayer xdotool x11-utils python3
)
test_packages=(
    xvfb openbox trayer xdotool x11-utils imagemagick python3
    dbus-daemon dbus-bin libglib2.0-bin lxqt-panel xfce4-panel gvfs
    xfwm4 fluxbox i3-wm tint2 wmctrl
    x11-xserver-utils
    desktop-file-utils man-db lintian appstream dex
    clang libclang-rt-14-dev
    acl attr dosfstools fusefat
    sway grim waybar weston mutter kwin-wayland xwayland wtype x11-apps debootstrap
    wine wine64 icoutils gcc-mingw-w64-x86-64 gcc-mingw-w64-i686 wine32:i386
)

wait_seconds=${TENMADO_APT_WAIT:-900}

usage() {
    echo "usage: $0 [--list] run|virtual-desktop|test..." >&2
    exit 2
}

# The packages of the lists named, each once, in the lists' order.
packages_of() {
    local name
    local -A seen=()
    for name in "$@"; do
        local -n list="${name//-/_}_packages" 2>/dev/null || usage
        [ -v 'list[@]' ] || usage
        local p
        for p in "${list[@]}"; do
            [ -n "${seen[$p]:-}" ] && continue
            seen[$p]=1
            echo "$p"
        done
        unset -n list
    done
}

# What apt would install for the packages given, as "count kilobytes"; fails when it cannot
# tell (no lists yet, or a package they do not know).
plan() {
    local plan
    plan=$(LANG=C apt-get -s -qq install --no-install-recommends "$@" 2>/dev/null) || return 1
    mapfile -t installs < <(sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1=\2/p' <<<"$plan")
    local kilobytes=0
    if [ ${#installs[@]} -gt 0 ]; then
        kilobytes=$(LANG=C apt-cache show --no-all-versions "${installs[@]}" 2>/dev/null |
            awk '/^Installed-Size:/ { sum += $2 } END { print sum + 0 }')
    fi
    echo "${#installs[@]} $kilobytes"
}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# apt-get update does not wait for the lists' lock, so it is tried again until the one who
# holds it lets go.
update_lists() {
    local waited=0 said='' err
    while ! err=$("${sudo[@]}" apt-get update -qq 2>&1 >/dev/null); do
        if ! grep -q 'Could not get lock' <<<"$err" || [ "$waited" -ge "$wait_seconds" ]; then
            printf '%s\n' "$err" >&2
            return 1
        fi
        if [ -z "$said" ]; then
            echo "deps: waiting for another program to let go of the package lists:" \
                "$(grep -m1 -o 'held by process.*' <<<"$err" || echo "$err")" >&2
            said=1
        fi
        sleep 3
        waited=$((waited + 3))
    done
    # Warnings (a source that could not be reached) are worth seeing; the lists are usable.
    [ -z "$err" ] || printf '%s\n' "$err" >&2
}

# dpkg's lock is waited for by apt itself; its check says so while it waits, once is enough.
wait_for_dpkg() {
    "${sudo[@]}" apt-get -q -o DPkg::Lock::Timeout="$wait_seconds" check 2>&1 |
        awk '/^Waiting for cache lock/ && !said {
                 sub(/^Waiting for cache lock: /, "")
                 print "deps: waiting for another program to let go of the package manager: " $0
                 said = 1
             }' >&2 || true
}

if [ "${1:-}" = --list ]; then
    shift
    [ $# -gt 0 ] || usage
    packages_of "$@"
    exit 0
fi
[ $# -gt 0 ] || usage
mapfile -t wanted < <(packages_of "$@")
[ ${#wanted[@]} -gt 0 ] || usage

missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Wine's 32-bit half comes from the i386 architecture, which amd64 systems lack at first; apt
# knows its packages only once it is added and the lists are read again.
if [[ " ${missing[*]} " == *":i386 "* ]] && [ "$(dpkg --print-architecture)" = amd64 ] &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "deps: adding the i386 architecture for Wine's 32-bit half (wine32:i386)"
    "${sudo[@]}" dpkg --add-architecture i386
fi

updated=''
if ! counted=$(plan "${missing[@]}"); then
    update_lists
    updated=1
    counted=$(plan "${missing[@]}") || counted="? 0"
fi
read -r count kilobytes <<<"$counted"
purposes=()
for name in "$@"; do
    case $name in
    run) purposes+=("building and running") ;;
    virtual-desktop) purposes+=("the virtual desktop") ;;
    test) purposes+=("the tests") ;;
    esac
done
purpose=$(printf ' and for %s' "${purposes[@]}")
plural=s
[ ${#missing[@]} -ne 1 ] || plural=''
echo "deps: installing ${#missing[@]} package$plural for ${purpose# and for } ($count with what" \
    "they need, about $(((kilobytes + 512) / 1024)) MB): ${missing[*]}"
[ -n "$updated" ] || update_lists
wait_for_dpkg
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout="$wait_seconds" "${missing[@]}"
