#!/usr/bin/env bash
# The player runs a script of steps given with --drive: a script that does not parse is refused
# before the app starts (status 2), a step that fails stops the run with the line and what was
# seen (status 1), and a script whose steps all pass ends the run (status 0). A secret typed from
# the environment shows in no output and no log.
set -euo pipefail
player=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
phone=(--headless --screen 1080x1920 --dpi 420 --platform android --scene SceneLoader
    --hide PhoneLayout/Splash)
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
# Runs the player; its status in $status, its output in $work/out and $work/err.
run() {
    set +e
    "$player" "$@" >"$work/out" 2>"$work/err"
    status=$?
    set -e
}
# The message of the driver on standard error, without the log's lines.
message() {
    grep '^quillmere: ' "$work/err" || true
}

# Refused before the app starts: no scene is built, the reason names the line.
printf 'wait scene SceneLoader\n\ntapp PhoneLayout/Home\n' >"$work/refused.steps"
run "${phone[@]}" --drive "$work/refused.steps"
[ "$status" = 2 ] || fail "a script that does not parse gave status $status"
[ "$(message)" = "quillmere: drive $work/refused.steps:3: no step is named 'tapp'" ] ||
    fail "refusal: $(message)"
! grep -q "Built the scene" "$work/err" || fail "the app started for a refused script"
run "${phone[@]}" --drive "$work/missing.steps"
[ "$status" = 2 ] || fail "a missing script gave status $status"
[ "$(message)" = "quillmere: drive $work/missing.steps: cannot read it" ] ||
    fail "missing script: $(message)"

# Every step passes: the typed address shows, the password is masked, the frame is written.
cat >"$work/passing.steps" <<'STEPS'
wait scene SceneLoader
say started
type PhoneLayout/Home/Content/Form/EmailField "${EMAIL}"
wait text "${EMAIL}"
type PhoneLayout/Home/Content/Form/PasswordField "${PASSWORD}"
expect no text "${PASSWORD}"
screenshot ${OUT}/form.png
STEPS
EMAIL=me@example.com PASSWORD=Hunter2-secret OUT=$work run "${phone[@]}" --drive "$work/passing.steps"
[ "$status" = 0 ] || fail "a passing script gave status $status: $(message)"
[ "$(cat "$work/out")" = started ] || fail "say printed '$(cat "$work/out")'"
[ "$(head -c 8 "$work/form.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
    fail "no PNG was written"
! grep -q Hunter2-secret "$work/out" "$work/err" "$XDG_DATA_HOME/quillmere/Player.log" ||
    fail "the password was written out"

# A failing step: its line, the step as written (the secret's name, not its value), what was
# expected and the texts shown instead.
cat >"$work/failing.steps" <<'STEPS'
wait scene SceneLoader
type PhoneLayout/Home/Content/Form/PasswordField "${PASSWORD}"
# the password field shows stars, never the password
wait text "${PASSWORD}" timeout 1
say not reached
STEPS
PASSWORD=Hunter2-secret run "${phone[@]}" --drive "$work/failing.steps"
[ "$status" = 1 ] || fail "a failing script gave status $status"
case "$(message)" in
    "quillmere: drive $work/failing.steps:4: wait text \"\${PASSWORD}\" timeout 1: \"\${PASSWORD}\" shown within 1 s; the texts shown: "*'"**************"'*'"Sign in"'*) ;;
    *) fail "failing step: $(message)" ;;
esac
[ ! -s "$work/out" ] || fail "the steps after the failing one ran"
! grep -q Hunter2-secret "$work/out" "$work/err" "$XDG_DATA_HOME/quillmere/Player.log" ||
    fail "the password was written out"

# --frames still caps the run: the step it ends fails.
printf 'wait seconds 100\n' >"$work/long.steps"
run "${phone[@]}" --frames 10 --drive "$work/long.steps"
[ "$status" = 1 ] || fail "a run cut short by --frames gave status $status"
[ "$(message)" = "quillmere: drive $work/long.steps:1: wait seconds 100: 100 s of frames; the run's 10 frames (--frames) ran out first" ] ||
    fail "frames cap: $(message)"

[ "$failures" = 0 ] || exit 1
echo "passed"
