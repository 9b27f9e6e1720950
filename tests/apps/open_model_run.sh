#!/usr/bin/env bash
# A glTF model packed by quillmere-pack opens in the player through its bundle as a model scene:
# in walk mode at the cheapest and the richest rung of the quality stack, seen from where the
# bundle's camera stands, and in the headset; broken bundles and rungs outside the stack are
# refused with a reason.
set -euo pipefail
player=$1
pack=$2
model=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*" >&2
    exit 1
}

# An object, not a building: the packer leaves gravity off, and the viewer stays where the camera
# is.
"$pack" "$model" -o "$work/model.unity3d" >"$work/pack.out"
grep -q "gravity off: nothing to stand on" "$work/pack.out" ||
    fail "the packer did not say why gravity is off: $(cat "$work/pack.out")"
for rung in 0 10; do
    XDG_DATA_HOME="$work/data" "$player" --open "$work/model.unity3d" --rung "$rung" --headless \
        --frames 5 --screenshot "$work/rung$rung.png" 2>"$work/log$rung" ||
        fail "rung $rung: $(cat "$work/log$rung")"
done

XDG_DATA_HOME="$work/data" "$player" --open "$work/model.unity3d" --vr --headless --frames 5 \
    --screenshot "$work/vr.png" 2>"$work/logvr" || fail "vr: $(cat "$work/logvr")"

# The middle of the view shows the model (not the background), the two rungs draw it differently
# (other shaders, lights, sampling), and the walk mode's pads are over it. In the headset each half shows it, and the lens
# leaves the corners black.
PYTHONPATH="$(dirname "$0")" python3 - "$work/rung0.png" "$work/rung10.png" "$work/vr.png" <<'PY'
import sys
from frame_image import at, pixels

cheap, rich = pixels(sys.argv[1]), pixels(sys.argv[2])
background = at(cheap, 0.02, 0.02)
for image, name in ((cheap, "rung 0"), (rich, "rung 10")):
    centre = at(image, 0.5, 0.5)
    assert centre != at(image, 0.02, 0.02), f"{name}: nothing drawn in the middle {centre}"
assert cheap[3] != rich[3], "the two rungs drew the same image"
# Walk mode: the two on-screen pads, lighter than the background, in the lower corners.
for fx in (130 / 1280, 1150 / 1280):
    pad = at(cheap, fx, 590 / 720)
    assert sum(pad) > sum(background) + 60, f"no pad at {fx}: {pad} on {background}"
headset = pixels(sys.argv[3])
assert at(headset, 0.005, 0.005) == (0, 0, 0), "the lens left a corner lit"
for half in (0.25, 0.75):
    assert at(headset, half, 0.5) not in ((0, 0, 0), background), f"no model in the half at {half}"
PY

# What the player refuses, each with its reason in the log.
head -c 100 "$work/model.unity3d" >"$work/cut.unity3d"
check_refused() {
    local what=$1 expected=$2
    shift 2
    if XDG_DATA_HOME="$work/data" "$player" --headless --frames 2 "$@" 2>"$work/refused"; then
        fail "$what was accepted"
    fi
    grep -q "$expected" "$work/refused" || fail "$what: no '$expected' in: $(cat "$work/refused")"
}
check_refused "a missing bundle" "nothing.unity3d" --open "$work/nothing.unity3d"
check_refused "a cut bundle" "cut.unity3d" --open "$work/cut.unity3d"
check_refused "a rung past the stack" "rungs 0 to 10" --open "$work/model.unity3d" --rung 11

# A bundle that reads well but whose scene cannot be set up (its settings are not JSON) opens,
# runs its frames and then fails with the reason.
python3 - "$work/model.unity3d" "$work/unset.unity3d" <<'PY'
import struct, subprocess, sys
data = bytes(open(sys.argv[1], "rb").read())
flags, table_size, data_offset = struct.unpack_from("<IQQ", data, 12)
table = data[48:48 + table_size]
if flags & 1:  # the table is stored as one zstd frame
    table = subprocess.run(["zstd", "-d", "-q", "-c"], input=table, capture_output=True,
                           check=True).stdout
settings = b'{\\"version\\":\\"1.0.0\\",\\"quillmereSettings\\":{\\"useGravity\\":false}}'
at = table.find(settings)
assert at > 0, "the packed settings were not found"
table = table[:at] + b"x" * len(settings) + table[at + len(settings):]
# Written back as plain text, the data section after it on a 16-byte boundary.
section = data[data_offset:]
offset = (48 + len(table) + 15) // 16 * 16
out = bytearray(data[:48]) + table + b"\0" * (offset - 48 - len(table)) + section
struct.pack_into("<IQQQ", out, 12, 0, len(table), offset, len(section))
# The checksum: FNV-1a over little-endian 64-bit words from byte 48, the last padded, then the
# length.
body = bytes(out[48:])
value, prime, mask = 0xcbf29ce484222325, 0x100000001b3, (1 << 64) - 1
padded = body + b"\0" * (-len(body) % 8)
for (word,) in struct.iter_unpack("<Q", padded):
    value = ((value ^ word) * prime) & mask
value = ((value ^ len(body)) * prime) & mask
out[40:48] = struct.pack("<Q", value)
open(sys.argv[2], "wb").write(out)
PY
check_refused "a scene that cannot be set up" "could not be shown" --open "$work/unset.unity3d"
echo "1 passed, 0 failed"
