#!/usr/bin/env bash
# The thumbnail browser beside the best-known thumbnailers. Two folders, made once into a cache
# under the build folder (the making is not timed; rm -rf build/bench/thumbnails/cache to make
# them again):
#   photos  JPEGS camera-like 6000 x 4000 JPEGs (quality 92, about 7.6 MB), every other one with
#           a 160 x 120 Exif thumbnail as cameras write it, and PNGS 2000 x 1333 PNGs
#   small   SMALL 320 x 240 JPEGs
# The browser shows each in a 1920 x 1080 window with 120 x 90 tiles on the headless display
# (bench/thumbnails_tool.cpp): the time until the first screen of tiles is presented, until
# every tile of it shows its thumbnail, until "Ready...", and the longest gap between two
# passes of the GUI task's input loop while the loader works (with the longest time within a
# pass that the GUI task was kept from running). The small folder is timed to its first screen,
# then scrolled a screen every 100 ms for SCROLL_MS while the loader works.
# Then milliseconds per thumbnail of each kind over every file of the photos folder: the
# loader's way, vipsthumbnail, ImageMagick (-define jpeg:size), Pillow (draft + thumbnail), each
# on one thread, as one process over all files of the kind; and the full decode of each JPEG,
# ours and djpeg's (one process per file).
#
#   bench/thumbnails.sh          (JPEGS=60 PNGS=20 SMALL=2000 bench/thumbnails.sh for less)
#
# The peers are Debian packages, installed here when missing (they are not build dependencies);
# a peer that cannot be installed is left out of the table with a line that says so.
set -euo pipefail
cd "$(dirname "$0")/.."
jpegs=${JPEGS:-300}
pngs=${PNGS:-100}
small=${SMALL:-10000}
scroll=${SCROLL_MS:-3000}
source bench/peers.sh
vipsthumbnail=/usr/bin/vipsthumbnail
mogrify=$(command -v mogrify-im6.q16 || echo /usr/bin/mogrify)

# peer PACKAGE PROGRAM COLUMN: installs the package when missing; true when its program runs.
peer() {
  [ -x "$2" ] || peers_install "$1" >/dev/null 2>&1 || true
  [ -x "$2" ] && return 0
  echo "$(basename "$0"): $1 is not installed and could not be; the $3 column is left out" >&2
  return 1
}
have=()
peer libvips-tools "$vipsthumbnail" vipsthumbnail && have+=(vips)
peer imagemagick "$mogrify" ImageMagick && have+=(magick)
peer python3-pil "$python" Pillow && "$python" -c 'import PIL' 2>/dev/null && have+=(pillow)
peer libjpeg-turbo-progs "$djpeg" djpeg && have+=(djpeg)
has() { [[ " ${have[*]} " == *" $1 "* ]]; }

scripts/build.sh bench >/dev/null
tool=build/bench/bench/korvanest-thumbnails
work=build/bench/thumbnails
photos=$work/cache/photos-$jpegs-$pngs
smalls=$work/cache/small-$small
out=$work/out
if [ ! -e "$photos/.made" ]; then
  echo "making $photos once" >&2
  rm -rf "$photos" && mkdir -p "$photos"
  "$tool" photos "$photos" "$jpegs" "$pngs" && touch "$photos/.made"
fi
if [ ! -e "$smalls/.made" ]; then
  echo "making $smalls once" >&2
  rm -rf "$smalls" && mkdir -p "$smalls"
  "$tool" small "$smalls" "$small" && touch "$smalls/.made"
fi
rm -rf "$out" && mkdir -p "$out"
# Every tool finds the files in the page cache.
cat "$photos"/* "$smalls"/* >/dev/null

# value NAME: the figure of that name from the browser's report.
value() { awk -v n="$1" '$1 == n { print $2 }' <<<"$report"; }
# meets VALUE LIMIT [at-most]: whether the figure is below the limit (or at most it).
meets() {
  awk -v a="$1" -v b="$2" -v m="${3:-}" \
    'BEGIN { print (a != "-" && a >= 0 && (a < b || (m != "" && a == b))) ? "met" : "NOT met" }'
}

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "thumbnail browser, 1920 x 1080 window, 120 x 90 tiles, headless display"
echo "machine: $(nproc) cores, ${cpu:-unknown cpu}, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "milliseconds from choosing the folder; gap: the longest between two passes of the GUI"
echo "task's input loop while the loader works (1 ms of sleep between passes included); pass: the"
echo "longest pass; stall: the longest time within one pass that the GUI task was kept from"
echo "running; in view: the tiles of the first screen"
printf '%-40s %6s %8s %8s %11s %9s %6s %6s %6s %7s\n' "folder" "tiles" "reading" "1st tiles" \
  "1st thumbs" "Ready..." "gap" "pass" "stall" "in view"
report=$("$tool" browse "$photos")
photo_tiles=$(value first_tiles_ms)
photo_screen=$(value first_thumbnails_ms)
photo_gap=$(value longest_gap_ms)
printf '%-40s %6s %8s %9s %11s %9s %6s %6s %6s %7s\n' \
  "$jpegs photos ($((jpegs / 2)) with Exif thumbnail), $pngs PNGs" "$(value tiles)" \
  "$(value reading_ms)" "$(value first_tiles_ms)" "$photo_screen" "$(value ready_ms)" \
  "$photo_gap" "$(value longest_pass_ms)" "$(value longest_stall_ms)" \
  "$(value first_screen_tiles)"
report=$("$tool" browse "$smalls" "$scroll")
small_tiles=$(value first_tiles_ms)
small_screen=$(value first_thumbnails_ms)
small_gap=$(value longest_gap_ms)
printf '%-40s %6s %8s %9s %11s %9s %6s %6s %6s %7s\n' "$small small JPEGs, scrolled ${scroll} ms" \
  "$(value tiles)" "$(value reading_ms)" "$(value first_tiles_ms)" "$small_screen" "-" \
  "$small_gap" "$(value longest_pass_ms)" "$(value longest_stall_ms)" \
  "$(value first_screen_tiles)"

# per_file_ms COMMAND...: wall time of one command over all the files of the kind, per file.
per_file_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "$(basename "$0"): $1 failed" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v t="$(((end - start) / 1000))" -v n="${#files[@]}" 'BEGIN { printf "%.2f", t / 1000 / n }'
}
vips_each() {
  VIPS_CONCURRENCY=1 "$vipsthumbnail" --size 120x90 -o "$PWD/$out/%s-vips.jpg" "${files[@]}"
}
magick_each() {
  "$mogrify" -limit thread 1 -path "$out" -format jpg -define jpeg:size=240x180 \
    -thumbnail 120x90 "${files[@]}"
}
pillow_each() {
  "$python" -c 'import sys
from PIL import Image
for path in sys.argv[1:]:
    image = Image.open(path)
    image.draft("RGB", (120, 90))
    image.thumbnail((120, 90))' "${files[@]}"
}
djpeg_each() { local f; for f in "${files[@]}"; do "$djpeg" -outfile /dev/null "$f"; done; }
# share PART WHOLE: part / whole to three places.
share_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# column PEER COMMAND: the peer's figure, or "-" when it is left out.
column() { if has "$1"; then per_file_ms "$2"; else echo "-"; fi; }

echo
echo "milliseconds per thumbnail into 120 x 90 over every file of the kind, one thread each"
echo "(one process per kind; djpeg: one process per file, its full decode to PPM)"
printf '%-6s %5s %9s %6s %6s %6s %6s %11s %8s %6s\n' "kind" "files" "korvanest" "vips" \
  "magick" "Pillow" "djpeg" "our decode" "/ djpeg" "/ ours"
ours=$("$tool" each "$photos")
declare -A share
for kind in exif plain png; do
  mapfile -t files < <(ls "$photos"/img-*-"$kind".*)
  read -r _ count loader full < <(grep "^$kind " <<<"$ours")
  vips=$(column vips vips_each)
  magick=$(column magick magick_each)
  pillow=$(column pillow pillow_each)
  if [ "$kind" = png ]; then
    djpeg_ms="-" full="-" by_djpeg="-" by_ours="-"
  else
    djpeg_ms=$(column djpeg djpeg_each)
    by_ours=$(share_of "$loader" "$full")
    by_djpeg=$by_ours
    [ "$djpeg_ms" = "-" ] || by_djpeg=$(share_of "$loader" "$djpeg_ms")
    share[$kind]=$by_djpeg
  fi
  printf '%-6s %5s %9s %6s %6s %6s %6s %11s %8s %6s\n' "$kind" "$count" "$loader" "$vips" \
    "$magick" "$pillow" "$djpeg_ms" "$full" "$by_djpeg" "$by_ours"
done
echo "/ djpeg, / ours: korvanest's thumbnail over the full decode of the same files"

echo
echo "goals:"
echo "  first screen under 500 ms, its tiles: photos $photo_tiles ms ($(meets "$photo_tiles" 500)), small $small_tiles ms ($(meets "$small_tiles" 500))"
echo "                       and its thumbnails: photos $photo_screen ms ($(meets "$photo_screen" 500)), small $small_screen ms ($(meets "$small_screen" 500))"
echo "  photo with Exif thumbnail under 0.05 x full decode: ${share[exif]} ($(meets "${share[exif]}" 0.05))"
echo "  photo without under 0.85 x full decode: ${share[plain]} ($(meets "${share[plain]}" 0.85))"
echo "  GUI task never blocked over 20 ms: longest gap $photo_gap ms ($(meets "$photo_gap" 20 at-most)), $small_gap ms ($(meets "$small_gap" 20 at-most))"
