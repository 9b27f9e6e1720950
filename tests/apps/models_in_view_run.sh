#!/usr/bin/env bash
# Every shared sample model, packed with the packer's defaults, is in view after 60 frames in walk
# mode and in the headset: something other than the sky covers a sensible share of each view
# (neither nothing nor all of it), around its middle.
set -euo pipefail
player=$1
pack=$2
models=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shots=()
for model in "$models"/*/glTF/*.gltf; do
    name=$(basename "$model" .gltf)
    "$pack" "$model" -o "$work/$name.unity3d" >"$work/$name.pack"
    for mode in walk vr; do
        flags=()
        [ "$mode" = vr ] && flags=(--vr)
        if ! XDG_DATA_HOME="$work/data" "$player" --open "$work/$name.unity3d" "${flags[@]}" \
            --headless --frames 60 --screenshot "$work/$name-$mode.png" 2>"$work/$name-$mode.log"; then
            echo "$name in $mode mode: $(cat "$work/$name-$mode.log")" >&2
            exit 1
        fi
        shots+=("$work/$name-$mode.png")
    done
done

PYTHONPATH="$(dirname "$0")" python3 - "${shots[@]}" <<'PY'
import os, sys
from frame_image import pixels

SKY = (48, 77, 120)  # the cameras' background

def view_coverage(image, left, right, skip):
    """Share of the view's pixels that show the model, and their centre as fractions."""
    width, height, channels, rows = image
    count = total = sx = sy = 0
    for y in range(0, height, 2):
        row = rows[y]
        for x in range(left, right, 2):
            if skip(x, y):
                continue
            r, g, b = row[x * channels:x * channels + 3]
            total += 1
            if (r, g, b) == (0, 0, 0):  # outside the headset's lens
                total -= 1
                continue
            if abs(r - SKY[0]) + abs(g - SKY[1]) + abs(b - SKY[2]) > 40:
                count += 1
                sx += x - left
                sy += y
    share = count / max(total, 1)
    return share, (sx / count / (right - left) if count else 0), (sy / count / height if count else 0)

failures = []
for path in sys.argv[1:]:
    image = pixels(path)
    width, height = image[0], image[1]
    name = os.path.basename(path)
    if name.endswith("-vr.png"):
        views = [(0, width // 2), (width // 2, width)]
        skip = lambda x, y: False
    else:
        views = [(0, width)]
        # The two on-screen pads in the lower corners are not the model.
        skip = lambda x, y: y > height - 260 and (x < 260 or x > width - 260)
    for left, right in views:
        share, cx, cy = view_coverage(image, left, right, skip)
        print(f"{name} [{left}, {right}): {share:.1%} of the view, centre ({cx:.2f}, {cy:.2f})")
        if not 0.01 < share < 0.95 or abs(cx - 0.5) > 0.25 or abs(cy - 0.5) > 0.25:
            failures.append(name)
if failures:
    sys.exit("not in view: " + ", ".join(failures))
PY
echo "1 passed, 0 failed"
