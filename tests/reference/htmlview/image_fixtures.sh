#!/bin/sh
# Makes the small JPEG and BMP pictures of the picture-loading tests and,
# beside each, the pixels ImageMagick decodes from it (raw 8-bit RGB rows,
# top row first: <name>.rgb). Run from anywhere; needs ImageMagick 6.
set -eu
out="$(dirname "$0")/../../data/htmlview/images"
mkdir -p "$out"
cd "$out"
# 13 x 9: odd widths need row padding in BMP and partial blocks in JPEG.
picture() {
  # About a hundred colours, so palette BMPs need 8 bits.
  convert -size 13x9 xc: -channel R -fx 'i/12' -channel G -fx 'j/8' \
    -channel B -fx '((i+2*j)%5)/4' +channel -fill '#20c040' -draw 'rectangle 4,3 7,5' \
    -fill white -draw 'point 12,0' "$@"
}
picture -quality 75 photo.jpg
picture -quality 90 -interlace Plane progressive.jpg
picture -colorspace Gray -quality 80 grey.jpg
picture BMP3:rgb24.bmp
picture -colors 200 -type Palette -compress None BMP3:pal8.bmp
picture -colors 12 -type Palette BMP3:pal4.bmp
picture -colors 180 -type Palette -compress RLE BMP3:rle8.bmp
picture -monochrome BMP3:mono.bmp
for f in photo.jpg progressive.jpg grey.jpg rgb24.bmp pal8.bmp pal4.bmp rle8.bmp mono.bmp; do
  convert "$f" -depth 8 "rgb:${f%.*}.rgb"
done
# A JPEG cut off inside its headers: no picture, not a crash.
head -c 120 photo.jpg > cut.jpg
