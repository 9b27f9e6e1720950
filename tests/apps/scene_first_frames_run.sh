#!/usr/bin/env bash
# A development build's log says when each scene first reaches the screen, once per scene and
# after a model scene was set up, with the moments on the way to it (the bundle read, the set-up);
# a release build leaves those lines out.
set -euo pipefail
player=$1
pack=$2
model=$3
build=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*" >&2
    exit 1
}

# The first scene starts the cloud: here a port of this machine that refuses it, so the run
# reaches no cloud.
printf '{"endpoint": "http://127.0.0.1:9"}\n' >"$work/cloud-settings.json"
export QUILLMERE_CLOUD_SETTINGS=$work/cloud-settings.json
"$pack" "$model" -o "$work/model.unity3d" --name Shown >/dev/null
XDG_DATA_HOME="$work/data" "$player" --open "$work/model.unity3d" --headless --frames 5 \
    2>"$work/err" || fail "the player failed: $(cat "$work/err")"
log=$work/data/quillmere/Player.log
first_frames=$(grep -c "Drew the first frame of the scene Shown " "$log" || true)
set_up=$(grep -n "Set up the model scene Shown for walking in " "$log" | cut -d: -f1 || true)
if [ "$build" = release ]; then
    [ "$first_frames" = 0 ] || fail "a release build logged the first frame"
    [ -z "$set_up" ] || fail "a release build logged the set-up"
else
    [ "$first_frames" = 1 ] || fail "the model's first frame was logged $first_frames times"
    [ -n "$set_up" ] || fail "no set-up line in: $(cat "$log")"
    drawn=$(grep -n "Drew the first frame of the scene Shown " "$log" | cut -d: -f1)
    [ "$set_up" -lt "$drawn" ] || fail "the first frame was logged before the set-up"
fi
echo "1 passed, 0 failed"
