#!/usr/bin/env bash
# The player's performance overlay: hidden unless --stats asks for it from the start, and shown
# or hidden by F3 either way; a script driving the app sees its lines as the frame draws them.
set -euo pipefail
player=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
phone=(--headless --screen 1080x1920 --dpi 420 --platform android --scene SceneLoader
    --hide PhoneLayout/Splash)
# Nothing is cached or downloaded in a run that opens no model.
line='Model cache: hits 0, misses 0'
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
drive() {
    local name=$1
    shift
    printf '%s\n' "$@" >"$work/$name.steps"
    set +e
    "$player" "${phone[@]}" "${extra[@]}" --drive "$work/$name.steps" >"$work/out" 2>"$work/err"
    status=$?
    set -e
    [ "$status" = 0 ] || fail "$name (status $status): $(grep '^quillmere: ' "$work/err" || tail -5 "$work/err")"
}

extra=()
drive hidden-then-shown 'wait scene SceneLoader' 'wait seconds 0.3' "expect no text \"$line\"" \
    'key f3' "wait text \"$line\" timeout 5" 'key f3' 'wait seconds 0.3' "expect no text \"$line\""
extra=(--stats)
drive shown-then-hidden 'wait scene SceneLoader' "wait text \"$line\" timeout 5" 'key f3' \
    'wait seconds 0.3' "expect no text \"$line\""
# Refused where the player lists models without showing frames.
set +e
"$player" --stats --list-models someone@example.com >"$work/out" 2>"$work/err" </dev/null
status=$?
set -e
[ "$status" = 2 ] || fail "--stats with --list-models gave status $status"
grep -q -- "--stats shows the app's frames, --list-models only lists: give one" "$work/err" ||
    fail "refusal: $(cat "$work/err")"
[ "$failures" = 0 ]
