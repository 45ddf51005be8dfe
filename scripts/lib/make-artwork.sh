#!/usr/bin/env bash
# Regenerates the progress window's background picture (460 x 300), the
# program icon and the setup's side picture from drawing commands, so the
# artwork has a source in the repo. Nothing calls it: run it by hand after
# changing a drawing below, and commit the files it writes; the build and
# the tests use the committed files.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/app/resources
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
im=/usr/bin/convert  # ImageMagick; /usr/local/bin may hold a stand-in
font=DejaVu-Sans-Bold

# Background: a deep blue panel with a road running into the distance on the
# left; a pale area on the right where the status lines sit.
"$im" -size 460x300 gradient:'#0b2a4a-#1d5f8f' \
  -fill '#f4f6f8' -draw "rectangle 196,0 459,299" \
  -fill '#e3e9ef' -draw "rectangle 196,0 459,120" \
  -fill '#2d3a44' -draw "polygon 30,300 170,300 112,150 88,150" \
  -stroke '#f2c14e' -strokewidth 3 -draw "line 100,296 100,270" -draw "line 100,255 100,232" \
  -draw "line 100,218 100,200" -draw "line 100,188 100,176" -draw "line 100,167 100,160" \
  -stroke none \
  -fill white -font "$font" -pointsize 22 -annotate +20+42 'KORVANDEL' \
  -fill '#9cc3e4' -font DejaVu-Sans -pointsize 10 -annotate +21+60 'Fleet Management' \
  -fill '#0b2a4a' -font "$font" -pointsize 17 -annotate +210+48 'KORVANDEL' \
  -fill '#5a6b7a' -font DejaVu-Sans -pointsize 10 -annotate +211+66 'BootStrap 1.00.0011' \
  -fill '#1d5f8f' -draw "rectangle 210,80 440,82" \
  -strip "$tmp/progress_background16.png"
# The window shows the picture at 8 bits a channel, so it is stored that way:
# a 16-bit file would cost a wider decode on every start. Each channel is
# rounded as Qt rounds when it brings a 16-bit picture to the screen, so
# every pixel shows as the 16-bit drawing did.
"$im" "$tmp/progress_background16.png" -alpha off -depth 16 -endian MSB "rgb:$tmp/background.rgb16"
/usr/bin/python3 - "$tmp/background.rgb16" "$tmp/background.rgb8" <<'PY'
import sys
wide = open(sys.argv[1], "rb").read()
channels = (int.from_bytes(wide[i:i + 2], "big") for i in range(0, len(wide), 2))
open(sys.argv[2], "wb").write(bytes((v * 255 + (v * 255 >> 16) + 0x8000) >> 16 for v in channels))
PY
"$im" -size 460x300 -depth 8 "rgb:$tmp/background.rgb8" -strip "PNG24:$out/progress_background.png"

# Icon: a rounded blue tile with a white road and a yellow centre line,
# drawn on a 64-pixel grid at the size given.
draw_icon() {
  local size=$1 scale=$(($1 / 64))
  "$im" -size "${size}x${size}" xc:none \
    -fill '#1d5f8f' -draw "scale $scale,$scale roundrectangle 2,2 61,61 12,12" \
    -fill '#f4f6f8' -draw "scale $scale,$scale polygon 14,58 50,58 38,14 26,14" \
    -stroke '#f2c14e' -strokewidth 3 -draw "scale $scale,$scale line 32,54 32,44" \
    -draw "scale $scale,$scale line 32,36 32,28" -draw "scale $scale,$scale line 32,22 32,17" \
    -strip "$2"
}
draw_icon 64 "$out/korvandel.png"
draw_icon 256 "$tmp/korvandel256.png"
# The Windows program's forms of both: a 24-bit bitmap and a multi-size icon.
"$im" "$tmp/progress_background16.png" -background white -alpha remove -depth 8 \
  -type TrueColor "BMP3:$out/progress_background.bmp"
# The small sizes come from the 64-pixel picture; the 256-pixel one, which
# large icon views and the setup's pages use, is drawn at its size and
# stored PNG-compressed, as ImageMagick does for entries that large.
"$im" "$out/korvandel.png" -depth 8 -define icon:auto-resize=64,48,32,16 "$tmp/small.ico"
"$im" "$tmp/korvandel256.png" -depth 8 "$tmp/small.ico" "$out/korvandel.ico"
# The setup's side picture on its first and last pages (164 x 314): the
# same road on the same blue.
"$im" -size 164x314 gradient:'#0b2a4a-#1d5f8f' \
  -fill '#2d3a44' -draw "polygon 10,314 154,314 92,150 72,150" \
  -stroke '#f2c14e' -strokewidth 3 -draw "line 82,310 82,282" -draw "line 82,266 82,242" \
  -draw "line 82,228 82,208" -draw "line 82,196 82,182" -draw "line 82,172 82,163" \
  -stroke none \
  -fill white -font "$font" -pointsize 18 -annotate +14+44 'KORVANDEL' \
  -fill '#9cc3e4' -font DejaVu-Sans -pointsize 10 -annotate +15+62 'Fleet Management' \
  -background white -alpha remove -depth 8 -type TrueColor \
  "BMP3:$root/packaging/windows/setup_side.bmp"
echo "artwork written to $out and packaging/windows"
