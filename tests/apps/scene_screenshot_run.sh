#!/usr/bin/env bash
# The player opens a scene of the screen files by name and screenshots it at a phone's and at a
# tablet's size: the frame is the screen's size and shows the home panel (its navy background and
# the teal sign-in button) with the splash over it switched off, its texts translated. An unknown
# scene is refused with the names of those there are.
set -euo pipefail
player=$1
here=$(cd "$(dirname "$0")" && pwd)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# The loader scene's loader starts the cloud: here a port of this machine that refuses it, so the
# run reaches no cloud. The loading overlay it shows meanwhile is switched off like the splash.
echo '{"endpoint": "http://127.0.0.1:9"}' >"$data/cloud-settings.json"
export QUILLMERE_CLOUD_SETTINGS=$data/cloud-settings.json

# The loader scene turns the screen to portrait: the tablet is held upright.
for device in "phone 1080x1920 420" "tablet 1536x2048 264"; do
    read -r name size dpi <<<"$device"
    XDG_DATA_HOME=$data "$player" --headless --screen "$size" --dpi "$dpi" --platform android \
        --scene SceneLoader --hide PhoneLayout/Splash --hide TabletLayout/Splash \
        --hide LoadingIndicator --frames 30 \
        --screenshot "$data/$name.png" 2>"$data/$name.log"
    grep -q "Built the scene 'SceneLoader' from scenes/SceneLoader.json" "$data/$name.log"
    # Standing in for a phone, the player still reads its translations from its plain folder.
    if grep "Translation file for .* is missing" "$data/$name.log"; then
        exit 1
    fi
    PYTHONPATH=$here python3 - "$data/$name.png" "${size%x*}" "${size#*x}" <<'PY'
import sys
import frame_image

path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
image = frame_image.pixels(path)
assert (image[0], image[1]) == (width, height), f"{path}: {image[0]}x{image[1]}"
colours = {frame_image.at(image, x / 40, y / 40) for x in range(40) for y in range(40)}
assert len(colours) > 3, f"{path}: hardly anything drawn: {colours}"

def near(colour, expected):
    return all(abs(a - b) <= 6 for a, b in zip(colour, expected))

navy, teal = (0x1B, 0x2A, 0x41), (0x2E, 0xC4, 0xB6)
assert near(frame_image.at(image, 0.02, 0.5), navy), f"{path}: no navy background"
# The sign-in button: teal across most of a row of the middle of the screen.
rows = image[3]
def teal_run(y):
    row, run, best = rows[y], 0, 0
    for x in range(width):
        run = run + 1 if near(tuple(row[x * image[2]:x * image[2] + 3]), teal) else 0
        best = max(best, run)
    return best
assert max(teal_run(y) for y in range(height // 3, height, 4)) > width // 4, \
    f"{path}: no teal sign-in button"
PY
done

# An unknown name: refused, naming the scenes there are, before anything runs.
if XDG_DATA_HOME=$data "$player" --headless --scene Nowhere --frames 1 2>"$data/err"; then
    echo "an unknown scene was accepted" >&2
    exit 1
fi
grep -q "there is no scene 'Nowhere' in .*; the scenes there are: SceneLoader, Start" "$data/err"
# An object to hide that no scene holds: the run goes on and then fails, naming it.
if XDG_DATA_HOME=$data "$player" --headless --hide Nowhere/Panel --frames 2 2>"$data/err"; then
    echo "a missing object to hide went unnoticed" >&2
    exit 1
fi
grep -q "quillmere: --hide Nowhere/Panel: no scene held that object" "$data/err"
echo "1 passed, 0 failed"
