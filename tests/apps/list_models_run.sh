#!/usr/bin/env bash
# `quillmere --list-models` against a private local cloud: a password sign-in lists the test
# user's models for this platform, newest first; a second run signs the remembered user in
# without a password; a wrong password fails with the service's refusal. The third argument
# says which build the player is: "development" or "release". The cloud is stopped and every
# file removed however the script ends.
set -euo pipefail
player=$1
cloud=$2
build=$3
work=$(mktemp -d)
trap '"$cloud" stop --state "$work/state" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

endpoint=$("$cloud" start --state "$work/state")
"$cloud" seed --endpoint "$endpoint" --settings "$work/settings.json" >/dev/null
read_setting() {
    python3 -c "import json, sys; print(json.load(open(sys.argv[1]))$1)" "$work/settings.json"
}
email=$(read_setting "['testUser']['email']")
password=$(read_setting "['testUser']['password']")

# One model uploaded well after the seeded ones, so that it is the newest; beside it objects the
# list must leave out: another platform's, another engine version's and one of another kind.
folder="protected/vr/$(printf %s "$email" | base64 -w0)/"
# 2,500 objects of another platform whose keys sort before every model of this one: the listing's
# first page of 1,000 holds none of them, so the list is right only when every page is read.
echo old >"$work/archived"
for i in $(seq -w 1 2500); do
    echo "${folder}archive/droid/0.1/model$i.unity3d"
done >"$work/archive-keys"
"$cloud" put-many --settings "$work/settings.json" "$work/archive-keys" "$work/archived" >/dev/null
sleep 1.1
echo newest >"$work/bundle"
for key in zeta/linux/0.1/zeta.unity3d zeta/droid/0.1/droidonly.unity3d \
    zeta/linux/9.9/otherversion.unity3d zeta/linux/0.1/notes.txt; do
    "$cloud" put --settings "$work/settings.json" "$folder$key" "$work/bundle" >/dev/null
done

run() {
    XDG_DATA_HOME="$work/$1" QUILLMERE_CLOUD_SETTINGS="$work/settings.json" \
        timeout 120 "$player" --list-models "$email"
}
fail() {
    echo "$*" >&2
    exit 1
}

printf '%s\n' "$password" | run data >"$work/first"
[ "$(head -n 1 "$work/first")" = zeta ] || fail "the newest model is not first: $(cat "$work/first")"
[ "$(tail -n +2 "$work/first" | sort | tr '\n' ' ')" = "box boxtextured duck " ] ||
    fail "unexpected models: $(cat "$work/first")"
if grep -rqF "$password" "$work/data"; then
    fail "the password was written to the data folder"
fi

run data </dev/null >"$work/second" || fail "the remembered user was not signed in again"
cmp -s "$work/first" "$work/second" || fail "the second listing differs: $(cat "$work/second")"
# Both runs log to the same file. A development build logs every call: one password sign-in,
# then one sign-in with the remembered refresh token. A release build logs none of them.
log=$work/data/quillmere/Player.log
case $build in
development)
    [ "$(grep -c "CloudSdk: AdminInitiateAuth " "$log")" = 1 ] || fail "not one password sign-in"
    [ "$(grep -c "CloudSdk: InitiateAuth " "$log")" = 1 ] || fail "not one refresh sign-in"
    ;;
release)
    if grep -qE "CloudSdk: (Admin)?InitiateAuth " "$log"; then
        fail "a release build logged the sign-in calls: $(grep -E "CloudSdk: (Admin)?InitiateAuth " "$log")"
    fi
    ;;
*) fail "unknown build kind '$build'" ;;
esac

if printf 'not-the-password\n' | run other >/dev/null 2>"$work/refused"; then
    fail "a wrong password was accepted"
fi
grep -q "NotAuthorizedException" "$work/refused" || fail "no refusal shown: $(cat "$work/refused")"
echo "1 passed, 0 failed"
