#!/usr/bin/env bash
# `quillmere --list-models` against a cloud that accepts every connection and never answers: with
# the settings file's short time-outs each call gives up, the command says on standard error why
# the keys could not be loaded, and exits with status 1 instead of hanging. The log file it wrote
# is its owner's alone. The silent server and every file are removed however the script ends.
set -euo pipefail
player=$1
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
    echo "$*" >&2
    exit 1
}

# Holds each connection open unread; it ends by itself should this script die without its trap.
python3 - "$work/port" "$$" <<'PY' &
import os, socket, sys
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(64)
listener.settimeout(1)
with open(sys.argv[1] + ".tmp", "w") as port:
    port.write(str(listener.getsockname()[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
held = []
while os.getppid() == int(sys.argv[2]):
    try:
        held.append(listener.accept()[0])
    except socket.timeout:
        pass
PY
server=$!
for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
[ -s "$work/port" ] || fail "the silent server did not start"

cat >"$work/settings.json" <<JSON
{"endpoint": "http://127.0.0.1:$(cat "$work/port")", "connectTimeoutSeconds": 1,
 "stallTimeoutSeconds": 1}
JSON
status=0
XDG_DATA_HOME="$work/data" QUILLMERE_CLOUD_SETTINGS="$work/settings.json" \
    timeout 100 "$player" --list-models someone@quillmere.example </dev/null \
    >"$work/out" 2>"$work/err" || status=$?
[ "$status" != 124 ] || fail "the command never ended: $(cat "$work/err")"
[ "$status" = 1 ] || fail "exit status $status: $(cat "$work/err")"
grep -q "The app's keys could not be loaded from the cloud (.*Timeout was reached" "$work/err" ||
    fail "the cause is not shown: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "models were listed: $(cat "$work/out")"
log=$work/data/quillmere/Player.log
[ "$(stat -c %a "$log")" = 600 ] || fail "the log file is mode $(stat -c %a "$log")"
echo "1 passed, 0 failed"
