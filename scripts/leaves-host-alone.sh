#!/usr/bin/env bash
# Runs a command and fails when it changed the mode, owner or link of a system folder.
# The tests run as root, where one chmod through a stray link locks every other user out of
# /usr/bin; nothing in them may touch a folder outside their own temporary ones.
#
#   scripts/leaves-host-alone.sh COMMAND [ARGUMENT...]
#
# Exits with the command's status when it failed, 1 when it passed but changed a folder, and 0
# otherwise. Each change is named on stderr.
set -uo pipefail
if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

folders=(/ /usr /usr/bin /usr/local/bin /etc /tmp)
[ -n "${HOME:-}" ] && folders+=("$HOME")

# One line per folder: the entry itself (never followed), its link target, and what a path
# through it reaches, so a change made through a link shows as well.
state() {
    local f
    for f in "${folders[@]}"; do
        if [ ! -e "$f" ] && [ ! -L "$f" ]; then
            printf '%s\tmissing\n' "$f"
            continue
        fi
        printf '%s\tmode %s owner %s link %s reaches %s\n' "$f" \
            "$(stat -c %a "$f")" "$(stat -c %u:%g "$f")" \
            "$(if [ -L "$f" ]; then readlink "$f"; else echo none; fi)" \
            "$(stat -L -c '%a %u:%g' "$f" 2>/dev/null || echo nothing)"
    done
}

before=$(state)
"$@"
status=$?
after=$(state)

if [ "$before" != "$after" ]; then
    echo "$*: changed the machine's own folders:" >&2
    # Lines are in the same order before and after, one per folder.
    paste -d '\n' <(printf '%s\n' "$before") <(printf '%s\n' "$after") |
        while IFS= read -r was && IFS= read -r now; do
            [ "$was" = "$now" ] && continue
            echo "  ${was%%$'\t'*}: ${was#*$'\t'}  ->  ${now#*$'\t'}" >&2
        done
    [ "$status" -eq 0 ] && status=1
fi
exit "$status"
