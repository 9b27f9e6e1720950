#!/usr/bin/env bash
# The packer's command line: each platform folder's bundle holds that platform's image formats,
# --textures forces one whatever the platform, and a platform or format it does not know is
# refused with the reason, writing nothing; --sound takes the demo's tone and refuses a file that
# does not decode.
set -euo pipefail
pack=$1
models=$2
tone=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*" >&2
    exit 1
}

# BoxTextured's one image is a 256x256 PNG of 23516 bytes, opaque: 43704 bytes of BC1 levels,
# 40096 of ASTC 6x6 ones, 349524 of RGBA ones.
model=$models/BoxTextured/glTF/BoxTextured.gltf
while IFS='|' read -r arguments expected; do
    rm -f "$work/model.unity3d"
    # shellcheck disable=SC2086 # the arguments are words
    "$pack" "$model" -o "$work/model.unity3d" $arguments >"$work/pack.out" ||
        fail "'$arguments' failed: $(cat "$work/pack.out")"
    grep -qF -- "$expected" "$work/pack.out" ||
        fail "'$arguments': no '$expected' in: $(cat "$work/pack.out")"
    [ -s "$work/model.unity3d" ] || fail "'$arguments' wrote no bundle"
done <<'CASES'
|images for linux (bc):
|  CesiumLogoFlat.png: 256 x 256, bc1, 43704 bytes (source 23516 bytes)
--platform linux|  CesiumLogoFlat.png: 256 x 256, bc1, 43704 bytes
--platform droid|  CesiumLogoFlat.png: 256 x 256, png, 23516 bytes (source 23516 bytes): its own file, smaller than its astc levels would be
--platform ios|images for ios (astc):
--platform ios|  CesiumLogoFlat.png: 256 x 256, png, 23516 bytes
--platform droid --textures astc|  CesiumLogoFlat.png: 256 x 256, astc6x6, 40096 bytes
--platform droid --textures bc|  CesiumLogoFlat.png: 256 x 256, bc1, 43704 bytes
--textures source|  CesiumLogoFlat.png: 256 x 256, png, 23516 bytes (source 23516 bytes)
--textures rgba|  CesiumLogoFlat.png: 256 x 256, rgba8, 349524 bytes
--textures rgba|images in all: 349524 bytes (source 23516 bytes)
CASES

while IFS='|' read -r arguments expected; do
    status=0
    # shellcheck disable=SC2086 # the arguments are words
    "$pack" "$model" -o "$work/refused.unity3d" $arguments 2>"$work/pack.err" || status=$?
    [ "$status" -eq 2 ] || fail "'$arguments' ended with $status, not 2"
    grep -qF -- "$expected" "$work/pack.err" ||
        fail "'$arguments': no '$expected' in: $(cat "$work/pack.err")"
    [ ! -e "$work/refused.unity3d" ] || fail "'$arguments' wrote a bundle"
done <<'CASES'
--platform android|--platform takes linux, droid or ios, not 'android'
--textures bc7|--textures takes bc, astc, source or rgba, not 'bc7'
--textures|--textures needs bc, astc, source or rgba
--platform|--platform needs linux, droid or ios
CASES
echo "the packer's platforms and formats are as asked"

"$tone" "$work/walk.ogg"
"$pack" "$model" -o "$work/sound.unity3d" --sound "$work/walk.ogg" >"$work/pack.out" ||
    fail "--sound failed: $(cat "$work/pack.out")"
grep -qF "quillmere-pack: sound walk: 2 s, 1 channel(s) at 22050 Hz, looping" "$work/pack.out" ||
    fail "--sound: no summary of the sound in: $(cat "$work/pack.out")"
head -c 100 "$work/walk.ogg" >"$work/cut.ogg"
status=0
"$pack" "$model" -o "$work/refused.unity3d" --sound "$work/cut.ogg" 2>"$work/pack.err" || status=$?
[ "$status" -eq 1 ] || fail "a cut sound ended with $status, not 1"
grep -qF "The sound $work/cut.ogg does not decode" "$work/pack.err" ||
    fail "a cut sound: no reason in: $(cat "$work/pack.err")"
[ ! -e "$work/refused.unity3d" ] || fail "a cut sound wrote a bundle"
echo "the packer's sound loops on the camera, and a damaged one is refused"
