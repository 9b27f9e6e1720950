#!/usr/bin/env bash
# The player against a cloud made by `scripts/cloud deploy` alone, on a private local cloud: a
# user made with the aws command line and one model put in the user's folder, the player signs in
# with the password, lists the model and opens it. Arguments: the player, the packer, a glTF model
# and the engine version folder ("0.1"). The cloud is stopped and every file removed however the
# script ends.
set -euo pipefail
player=$1
pack=$2
model=$3
version_folder=$4
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
work=$(mktemp -d)
trap '"$scripts/local-cloud" stop --state "$work/state" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The operator's credentials, as the standard chain finds them: dummies for the local cloud, and
# none of the machine's own AWS configuration.
export AWS_ACCESS_KEY_ID=local-cloud AWS_SECRET_ACCESS_KEY=local-cloud AWS_DEFAULT_REGION=eu-west-1
export AWS_CONFIG_FILE=/dev/null AWS_SHARED_CREDENTIALS_FILE=/dev/null AWS_EC2_METADATA_DISABLED=true
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
unset AWS_SESSION_TOKEN AWS_PROFILE

endpoint=$("$scripts/local-cloud" start --state "$work/state")
settings=$work/cloud-settings.json
"$scripts/cloud" deploy --region eu-west-1 --endpoint "$endpoint" --settings "$settings" >/dev/null
user_pool=$(python3 -c "import json, sys; print(json.load(open(sys.argv[1]))['userPoolId'])" "$settings")

# The user, as the README makes one; the password goes in a file of the private folder, never on
# a command line.
email=viewer@quillmere.example
password=$(python3 -c "import secrets; print(secrets.token_urlsafe(18) + 'Aa1!')")
(umask 077 && python3 -c "import json, sys; print(json.dumps({'UserPoolId': sys.argv[1],
    'Username': sys.argv[2], 'Password': sys.argv[3], 'Permanent': True}))" \
    "$user_pool" "$email" "$password" >"$work/password.json")
aws --endpoint-url "$endpoint" cognito-idp admin-create-user --user-pool-id "$user_pool" \
    --username "$email" --user-attributes Name=email,Value="$email" Name=email_verified,Value=true \
    --message-action SUPPRESS >/dev/null
aws --endpoint-url "$endpoint" cognito-idp admin-set-user-password \
    --cli-input-json "file://$work/password.json"

name=$(basename "$model" .gltf | tr '[:upper:]' '[:lower:]')
"$pack" "$model" -o "$work/$name.unity3d" >/dev/null
folder="protected/vr/$(printf %s "$email" | base64 -w0)"
"$scripts/local-cloud" put --settings "$settings" \
    "$folder/$name/linux/$version_folder/$name.unity3d" "$work/$name.unity3d"

cat >"$work/open.steps" <<EOF
wait object StartPanels/TermsPanel/Card/AcceptButton
tap StartPanels/TermsPanel/Card/AcceptButton
wait scene SceneLoader
wait gone PhoneLayout/Splash
wait loading hidden
wait object PhoneLayout/Home/Content/Form/SignInButton
type PhoneLayout/Home/Content/Form/EmailField "\${EMAIL}"
type PhoneLayout/Home/Content/Form/PasswordField "\${PASSWORD}"
tap PhoneLayout/Home/Content/Form/SignInButton
wait text "$name" timeout 60
tap NoVRButton in "$name"
wait loading hidden timeout 120
wait object Container
wait object CameraContainer
EOF
if ! XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" QUILLMERE_CLOUD_SETTINGS="$settings" \
    EMAIL="$email" PASSWORD="$password" timeout 150 "$player" --headless --screen 640x360 \
    --drive "$work/open.steps" >"$work/out" 2>"$work/err"; then
    fail "the player did not open the model: $(grep '^quillmere: ' "$work/err" || tail -n 20 "$work/err")"
fi
if grep -rqF "$password" "$work/out" "$work/err" "$work/data"; then
    fail "the password was shown or stored"
fi
echo "1 passed, 0 failed"
