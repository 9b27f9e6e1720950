#!/usr/bin/env bash
# The player opens its first scene headless, runs the frames it was asked for and quits cleanly,
# leaving the creation and quit lines in its log file.
set -euo pipefail
player=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# The cloud is one on this machine that is not running: the first scene waits for it, and
# nothing leaves the machine.
printf '{"endpoint": "http://127.0.0.1:9"}\n' >"$data/cloud-settings.json"
export QUILLMERE_CLOUD_SETTINGS=$data/cloud-settings.json

XDG_DATA_HOME=$data "$player" --headless --frames 120 --screenshot "$data/last.png"
log=$data/quillmere/Player.log
# The data folder holds the account and its keys: its owner's alone.
[ "$(stat -c %a "$data/quillmere")" = 700 ]
grep -q "Built the scene 'Start' from scenes/Start.json" "$log"
grep -q "Quit after 120 frames" "$log"
# Headless runs draw through EGL where it can be had (here: Mesa); the last frame is a PNG.
grep -q "Graphics device: .* (headless)" "$log"
grep -q "Wrote the last frame to $data/last.png" "$log"
[ "$(head -c 8 "$data/last.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]

# A bad argument is refused with the usage text and a failing status.
if "$player" --frames zero 2>"$data/err"; then
    echo "a bad frame count was accepted" >&2
    exit 1
fi
grep -q "Usage: quillmere" "$data/err"
echo "1 passed, 0 failed"
