#!/usr/bin/env bash
# Compares our Lanczos3 downscale with the best-known imaging tools, each run as a whole process
# on the same 6000 x 4000 photo fitted into 1600 x 1600: libvips (vips resize --kernel lanczos3
# --gap 0; resize never shrinks on load), ImageMagick (convert -filter Lanczos -resize) and
# Pillow (Image.resize with LANCZOS). Two jobs: JPEG in and out (what an upload's preparation
# does: decode, resample, encode; djpeg's decode alone for scale) and binary PPM in and out (no
# codec). Every tool runs RUNS times (default 5) on one task and on all cores; the tables give
# the medians in milliseconds and the ratio of our time to each tool's (below 1: we are faster).
#
#   bench/compare-peers.sh          (RUNS=9 bench/compare-peers.sh for more runs)
#
# The peers are Debian packages, installed here when missing (they are not build dependencies).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
box=1600
quality=90
source bench/peers.sh
peers_install libvips-tools imagemagick python3-pil libjpeg-turbo-progs

scripts/build.sh bench >/dev/null
ours=build/bench/bench/korvanest-resample
work=build/bench/peers
mkdir -p "$work"
peers_photo "$work/photo.ppm" "$work/photo.jpg"

korvanest_one() { "$ours" "$input" "$work/ours.$ext" "$box" --quality "$quality" --workers 1; }
korvanest_all() { "$ours" "$input" "$work/ours.$ext" "$box" --quality "$quality"; }

peers_header "Lanczos3 ${width}x${height} -> fit ${box}x${box} (${fit/ /x})"
table "JPEG in, JPEG out at quality $quality (decode, Lanczos3, encode; djpeg: the decode alone)" \
  "$work/photo.jpg" jpg korvanest vips imagemagick pillow djpeg
table "PPM in, PPM out (no codec: the resampling and plain file I/O)" \
  "$work/photo.ppm" ppm korvanest vips imagemagick pillow
