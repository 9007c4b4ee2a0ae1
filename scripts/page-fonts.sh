#!/bin/sh
# Writes the launcher page's fonts (launcher/page/font-*.woff2) and their licence from Debian's
# fonts-dejavu-core: DejaVu Serif Condensed (display, regular and bold), DejaVu Sans (interface,
# regular and bold) and DejaVu Sans Mono (figures), each cut to the characters the page shows
# (Basic Latin, Latin-1, general punctuation, arrows, the window buttons' square) and packed as
# WOFF2. Needs fonts-dejavu-core, python3-fonttools and python3-brotli (Debian's python3). The page's files are
# carried inside the launcher, so the fonts are the same on every desktop.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
src=/usr/share/fonts/truetype/dejavu
out="$here/launcher/page"
range='U+0020-007E,U+00A0-00FF,U+2010-2027,U+2030-203A,U+2190-2193,U+2212,U+20AC,U+2122,U+25A1'
cut() {
    /usr/bin/python3 -m fontTools.subset "$src/$1" --unicodes="$range" --layout-features='kern,liga' --no-hinting \
        --desubroutinize --flavor=woff2 --output-file="$out/$2"
}
cut DejaVuSerifCondensed.ttf font-display.woff2
cut DejaVuSerifCondensed-Bold.ttf font-display-bold.woff2
cut DejaVuSans.ttf font-ui.woff2
cut DejaVuSans-Bold.ttf font-ui-bold.woff2
cut DejaVuSansMono.ttf font-mono.woff2
cp /usr/share/doc/fonts-dejavu-core/copyright "$out/font-license.txt"
