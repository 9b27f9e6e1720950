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

# An object, not a building: without gravity the viewer stays where the camera is.
"$pack" "$model" -o "$work/model.unity3d" --use-gravity false >/dev/null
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
python3 - "$work/rung0.png" "$work/rung10.png" "$work/vr.png" <<'PY'
import struct, sys, zlib

def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "8-bit RGB or RGBA expected"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, rows, stride = zlib.decompress(idat), [], width * channels
    previous = bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - channels] if x >= channels else 0
            up, corner = previous[x], previous[x - channels] if x >= channels else 0
            if kind == 1: row[x] = (row[x] + left) & 255
            elif kind == 2: row[x] = (row[x] + up) & 255
            elif kind == 3: row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, channels, rows

def at(image, fx, fy):
    width, height, channels, rows = image
    x, y = int(width * fx), int(height * fy)
    return tuple(rows[y][x * channels:x * channels + 3])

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
echo "1 passed, 0 failed"
