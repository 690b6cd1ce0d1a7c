#!/bin/bash
# Makes the image fixtures of the decoder tests with Debian's own tools, into this folder: PNG files
# of every colour type and bit depth, interlaced and not, with tRNS and gAMA chunks; JPEG baseline,
# progressive and grey files; GIF files with a transparent index, interlaced, with two frames, with
# a frame placed inside the screen and with a raster index past the colour map; a truncated PNG and
# one with a damaged IDAT CRC. Beside each the pixels ImageMagick's decoder gives, as raw R, G, B, A
# bytes (FILE.rgba; FILE.rgba16 with 16-bit channels for 16-bit PNGs). Run again after a change:
#   tests/graphics/images/make-fixtures.sh
set -euo pipefail
cd "$(dirname "$0")"
# ImageMagick 6 has no `magick` command, and another `convert` may come first on PATH.
CONVERT=/usr/bin/convert
PYTHON=/usr/bin/python3
# Chunks that ImageMagick adds on its own and that would change what its decoder gives.
PLAIN="-define png:exclude-chunk=gAMA,cHRM,bKGD,date,tIME,zTXt,tEXt,iTXt,vpAg,oFFs,pHYs,sRGB"
rm -f ./*.png ./*.jpg ./*.gif ./*.rgba ./*.rgba16

# The source: 37 x 23 at 16 bits a channel, colours across, alpha down; and the same without alpha.
$CONVERT -size 37x23 gradient:'#ff2000'-'#1040ff' \( -size 23x37 gradient:'#ffffff'-'#303030' -rotate 90 \) \
    -compose multiply -composite -alpha set \( -size 37x23 gradient:'#ffffff'-'#202020' \) \
    -compose copy_opacity -composite -depth 16 PNG64:source.tmp.png
$CONVERT source.tmp.png -alpha off -depth 16 PNG48:opaque.tmp.png

# What pngcheck must report for colour type and depth, e.g. "4-bit palette".
check() {
    local file=$1 expected=$2 interlace=$3
    local line
    line=$(pngcheck -v "$file" | grep -E "^ +[0-9]+ x [0-9]+ image")
    if [[ "$line" != *", $expected, $interlace"* ]]; then
        echo "$file: pngcheck says '$line', not '$expected, $interlace'" >&2
        exit 1
    fi
}

expected8() { $CONVERT "$1" -depth 8 rgba:"$1.rgba"; }
expected16() { $CONVERT "$1" -depth 16 rgba:"$1.rgba16"; }

png() {
    local name=$1 colourType=$2 depth=$3 described=$4 prepare=$5
    for interlace in none PNG; do
        local file=$name.png state=non-interlaced
        if [ $interlace = PNG ]; then file=${name}_interlaced.png; state=interlaced; fi
        # shellcheck disable=SC2086
        $CONVERT $prepare $PLAIN -interlace $interlace -define png:color-type=$colourType -define png:bit-depth=$depth \
            PNG:"$file"
        check "$file" "$described" $state
        if [ "$depth" = 16 ]; then expected16 "$file"; else expected8 "$file"; fi
    done
}

png grey1 0 1 "1-bit grayscale" "opaque.tmp.png -colorspace Gray"
png grey2 0 2 "2-bit grayscale" "opaque.tmp.png -colorspace Gray"
png grey4 0 4 "4-bit grayscale" "opaque.tmp.png -colorspace Gray"
png grey8 0 8 "8-bit grayscale" "opaque.tmp.png -colorspace Gray"
png grey16 0 16 "16-bit grayscale" "opaque.tmp.png -colorspace Gray"
png palette1 3 1 "1-bit palette" "opaque.tmp.png -colors 2 -type Palette"
png palette2 3 2 "2-bit palette" "opaque.tmp.png -colors 4 -type Palette"
png palette4 3 4 "4-bit palette" "opaque.tmp.png -colors 16 -type Palette"
png palette8 3 8 "8-bit palette" "opaque.tmp.png -colors 200 -type Palette"
png rgb8 2 8 "24-bit RGB" "opaque.tmp.png"
png rgb16 2 16 "48-bit RGB" "opaque.tmp.png"
png greyalpha8 4 8 "16-bit grayscale+alpha" "source.tmp.png -colorspace Gray"
png greyalpha16 4 16 "32-bit grayscale+alpha" "source.tmp.png -colorspace Gray"
png rgba8 6 8 "32-bit RGB+alpha" "source.tmp.png"
png rgba16 6 16 "64-bit RGB+alpha" "source.tmp.png"

# A palette with a tRNS chunk, from pixels of four colours, two of them see-through.
printf '\xff\x00\x00\xff\x00\x00\xff\x80\x00\xff\x00\x00\x0a\x14\x1e\x40\xff\x00\x00\xff\x00\x00\xff\x80\x0a\x14\x1e\x40\x00\xff\x00\x00' \
    > palette_trns.tmp.rgba
$CONVERT -size 4x2 -depth 8 rgba:palette_trns.tmp.rgba $PLAIN -type PaletteAlpha PNG:palette_trns.png
check palette_trns.png "2-bit palette" non-interlaced
pngcheck -v palette_trns.png | grep -q "chunk tRNS"
expected8 palette_trns.png
# Grey and RGB with one colour made transparent by a tRNS chunk.
$CONVERT -size 9x5 gradient:gray20-gray80 -colorspace Gray -fill black -draw 'point 2,2' -draw 'point 7,1' \
    -transparent black $PLAIN -define png:color-type=0 -define png:bit-depth=8 PNG:grey_trns.png
check grey_trns.png "8-bit grayscale" non-interlaced
pngcheck -v grey_trns.png | grep -q "chunk tRNS"
expected8 grey_trns.png
$CONVERT -size 9x5 gradient:red-blue -fill lime -draw 'point 2,2' -transparent lime $PLAIN \
    -define png:color-type=2 -define png:bit-depth=8 PNG:rgb_trns.png
check rgb_trns.png "24-bit RGB" non-interlaced
pngcheck -v rgb_trns.png | grep -q "chunk tRNS"
expected8 rgb_trns.png
# A gAMA chunk of 1.0: its pixels are those of the same image without the chunk.
$CONVERT opaque.tmp.png -set gamma 1.0 -define png:exclude-chunk=cHRM,bKGD,date,tIME,zTXt,tEXt,iTXt,vpAg,oFFs,pHYs,sRGB \
    -define png:color-type=2 -define png:bit-depth=8 PNG:gamma1.png
pngcheck -v gamma1.png | grep -q "chunk gAMA.*: 1.0000"
$CONVERT opaque.tmp.png $PLAIN -define png:color-type=2 -define png:bit-depth=8 PNG:gamma1.tmp.png
$CONVERT gamma1.tmp.png -depth 8 rgba:gamma1.png.rgba
# One pixel.
$CONVERT -size 1x1 xc:'rgba(12,34,56,0.5)' $PLAIN -define png:color-type=6 -define png:bit-depth=8 PNG:one.png
check one.png "32-bit RGB+alpha" non-interlaced
expected8 one.png
# Pages for texture scaling: 1024 x 512 (quartered at scale 4) and 3 x 1 (too narrow to halve).
$CONVERT -size 1024x512 xc:'#336699' $PLAIN -define png:color-type=2 -define png:bit-depth=8 PNG:scale1024x512.png
$CONVERT -size 3x1 xc:'#336699' $PLAIN -define png:color-type=2 -define png:bit-depth=8 PNG:scale3x1.png
# Damaged copies of a good file: cut inside its image data, and a changed byte of the IDAT CRC.
$PYTHON - <<'PY'
import struct
data = open("rgb8.png", "rb").read()
open("truncated.png", "wb").write(data[: len(data) * 2 // 3])
at = data.index(b"IDAT") - 4
length = struct.unpack(">I", data[at : at + 4])[0]
crc = at + 8 + length
bad = bytearray(data)
bad[crc] ^= 0xFF
open("bad_crc.png", "wb").write(bytes(bad))
PY

# JPEG: baseline, progressive and grey, from the opaque source; and a flat grey of 0x80.
$CONVERT opaque.tmp.png -quality 90 -interlace none baseline.jpg
$CONVERT opaque.tmp.png -quality 90 -interlace JPEG progressive.jpg
$CONVERT opaque.tmp.png -colorspace Gray -quality 90 grey.jpg
$CONVERT -size 8x8 xc:'gray(128)' -colorspace Gray -quality 100 grey80.jpg
for f in baseline.jpg progressive.jpg grey.jpg; do expected8 $f; done

# GIF: a transparent index, interlaced, two frames (the first alone is read).
$CONVERT opaque.tmp.png -colors 16 -fill '#00ff00' -draw 'rectangle 3,3 9,6' -transparent '#00ff00' transparent.gif
$CONVERT opaque.tmp.png -colors 32 -interlace GIF interlaced.gif
$CONVERT opaque.tmp.png -colors 8 \( opaque.tmp.png -negate -colors 8 \) frames.gif
for f in transparent.gif interlaced.gif frames.gif; do $CONVERT "$f[0]" -depth 8 rgba:"$f.rgba"; done
# gifbuild's text of a screen with a global map of four colours and one frame: screen width and
# height, frame left, top, width and height, then the frame's rows of indexes.
gif_text() {
    printf 'screen width %s\nscreen height %s\nscreen colors 4\nscreen background 0\npixel aspect byte 0\n\n' "$1" "$2"
    printf 'screen map\n\tsort flag off\n\trgb 010 020 030 is 0\n\trgb 200 100 050 is 1\n'
    printf '\trgb 000 255 000 is 2\n\trgb 255 255 255 is 3\nend\n\n'
    printf 'image # 1\nimage left %s\nimage top %s\nimage bits %s by %s\n' "$3" "$4" "$5" "$6"
    shift 6
    printf '%s\n' "$@"
}
# A frame of 3 x 2 at (2, 1) on a screen of 8 x 6 (its expected pixels are the test's own).
gif_text 8 6 2 1 3 2 012 213 > offset.tmp.txt
gifbuild offset.tmp.txt > offset.gif
# Indexes 2 and 3 in the raster of a screen whose map then keeps only its first two colours.
gif_text 3 2 0 0 3 2 013 210 > outside.tmp.txt
gifbuild outside.tmp.txt > outside.tmp.gif
$PYTHON - <<'PY'
data = bytearray(open("outside.tmp.gif", "rb").read())
assert data[10] & 0x87 == 0x81, "a global map of four colours"
data[10] = (data[10] & ~0x07) | 0x00  # two colours
del data[13 + 6 : 13 + 12]
open("outside.gif", "wb").write(bytes(data))
PY
rm -f ./*.tmp.*
