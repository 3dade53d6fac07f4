#!/usr/bin/env bash
# Builds the program on Debian 13 and runs its unit and window tests and the sway test there,
# in a chroot: Debian 13 places the bar with its own LayerShellQt, where Debian 12 needs the
# private headers of Qt's Wayland client library.
#
#   scripts/debian13.sh [BUILD_FOLDER]        (default: build)
#
# The chroot is made once, by debootstrap, in BUILD_FOLDER/debian13 and used again while it is
# complete; the source is mounted into it read-only, and it builds into its own folder there.
# Every mount is made in a mount namespace of the script's own, so none is seen outside it and
# all go with it, however it ends. Nothing outside BUILD_FOLDER/debian13 is changed.
#
# Needs root. Exits 0, saying why, when it cannot run (not root, no debootstrap, Debian's
# registry out of reach); otherwise with the status of the build and the tests.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$source/build}")
folder=$build/debian13
root=$folder/root
mirror=${TENMADO_DEBIAN13_MIRROR:-http://deb.debian.org/debian}
jobs=$(($(nproc) < 8 ? $(nproc) : 8))
packages=(
    g++ cmake ninja-build pkg-config gzip
    qt6-base-dev qt6-base-dev-tools libglib2.0-dev libxcb1-dev libxcb-xinput-dev libxcb-sync-dev
    libx11-dev libqt6svg6 fonts-ipafont-gothic fonts-dejavu-extra
    dbus-daemon dbus-bin libglib2.0-bin python3
    qt6-wayland qt6-wayland-dev liblayershellqtinterface-dev libwayland-dev wayland-protocols
    sway swaybg grim imagemagick waybar wtype
)

skip() {
    echo "debian13: skipped: $*"
    exit 0
}

[ "$(id -u)" -eq 0 ] || skip "debootstrap and chroot need root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/deps.sh installs it)"
command -v unshare >/dev/null || skip "unshare is not installed"

# Everything below in a mount namespace of its own: the chroot's mounts never reach the host.
if [ -z "${TENMADO_DEBIAN13_NAMESPACE:-}" ]; then
    export TENMADO_DEBIAN13_NAMESPACE=1
    exec unshare --mount --propagation private "$0" "$build"
fi

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT

mount_in() { # mount_in TARGET MOUNT-ARGUMENT...
    local target=$1
    shift
    mount "$@" "$target"
    mounted+=("$target")
}

# What a root needs for apt and the tests: processes, a few devices, a private /tmp. /sys is
# read-only.
mount_system() {
    local node
    mount_in "$root/proc" -t proc proc
    mount_in "$root/sys" -t sysfs -o ro,nosuid,nodev,noexec sysfs
    mount_in "$root/dev" -t tmpfs -o mode=755,nosuid dev
    for node in null zero full random urandom tty; do
        touch "$root/dev/$node"
        mount_in "$root/dev/$node" --bind "/dev/$node"
    done
    mkdir -p "$root/dev/pts" "$root/dev/shm"
    mount_in "$root/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts
    ln -sf pts/ptmx "$root/dev/ptmx"
    mount_in "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev shm
    mount_in "$root/tmp" -t tmpfs -o mode=1777,nosuid,nodev tmp
}

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive PYTHONDONTWRITEBYTECODE=1 "$@"
}

reachable() {
    wget -q -T 20 -t 2 -O /dev/null "$mirror/dists/trixie/Release"
}

# The base system, made aside and moved in place whole, so a run cut short makes it anew.
make_base() {
    [ -f "$folder/base.done" ] && return 0
    reachable || skip "Debian's registry ($mirror) cannot be reached"
    mkdir -p "$folder"
    if findmnt -rn -o TARGET | grep -q "^$folder/"; then
        echo "debian13: something is mounted under $folder; not touching it" >&2
        exit 1
    fi
    rm -rf "$root" "$root.new"
    echo "debian13: making the Debian 13 root in $root"
    debootstrap --variant=minbase trixie "$root.new" "$mirror" >"$folder/debootstrap.log" 2>&1 || {
        tail -n 20 "$folder/debootstrap.log" >&2
        exit 1
    }
    mv "$root.new" "$root"
    rm -f "$folder/packages.done"
    touch "$folder/base.done"
}

install_packages() {
    [ "$(cat "$folder/packages.done" 2>/dev/null)" = "${packages[*]}" ] && return 0
    reachable || skip "Debian's registry ($mirror) cannot be reached"
    echo "debian13: installing the build's and the tests' packages"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    in_root apt-get update -qq
    in_root apt-get install -y -qq --no-install-recommends "${packages[@]}" >"$folder/apt.log"
    in_root apt-get clean
    echo "${packages[*]}" >"$folder/packages.done"
}

mount_source() {
    mkdir -p "$root/src" "$root/build"
    mount_in "$root/src" --bind "$source"
    mount -o remount,bind,ro "$root/src"
}

# Configures and builds with no warning allowed, then the tests.
build_and_test() {
    local log=$folder/build.log
    in_root cmake -S /src -B /build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log"
    grep -E "Wayland layer surfaces" "$log" || true
    if ! in_root cmake --build /build -j "$jobs" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "debian13: the build failed ($log)" >&2
        exit 1
    fi
    if grep -q "warning:" "$log"; then
        echo "debian13: the build has warnings ($log)" >&2
        exit 1
    fi
    in_root ctest --test-dir /build --output-on-failure -j "$jobs" -L 'unit|windows'
    # Each of the sway tests by name, with its result; all it printed when one failed.
    local sway=$folder/sway.log
    if ! in_root ctest --test-dir /build -V -R '^desktop\.test_wayland_sway$' >"$sway" 2>&1; then
        cat "$sway"
        exit 1
    fi
    sed -n 's/^[0-9]*: \(test_.*\) (.*) \.\.\. \(.*\)$/\1: \2/p' "$sway"
    grep -E 'tests passed' "$sway"
}

make_base
mount_system
install_packages
mount_source
build_and_test
