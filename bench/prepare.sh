#!/usr/bin/env bash
# The upload's photo preparation beside the best-known imaging tools, each run as a whole process
# on the same 6000 x 4000 JPEG photo (quality 92, with camera tags): decode it whole, fit it into
# 1600 x 1600 with Lanczos3 and write a JPEG at quality 85 that keeps the metadata.
#   korvanest    servicePrepareImage (bench/prepare_tool.cpp)
#   vips         vips resize --kernel lanczos3 --gap 0 (resize never shrinks on load), [Q=85]
#   imagemagick  convert -filter Lanczos -resize 1600x1600 -quality 85
#   pillow       Image.resize(LANCZOS), save(quality=85, exif=...)
#   floor        djpeg's full decode plus cjpeg -optimize of the 1600 px result: the codec's own
#                cost, with no resampling at all
# Every tool runs RUNS times (default 5) on one task and on all cores; the table gives the
# medians in milliseconds and the ratio of our time to each (below 1: we are faster). The goal,
# on one task: at most 0.8 x vips and at most 1.5 x the floor.
#
#   bench/prepare.sh          (RUNS=9 bench/prepare.sh for more runs)
#
# The peers are Debian packages, installed here when missing (they are not build dependencies).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
box=1600
quality=85
source bench/peers.sh
peers_install libvips-tools imagemagick python3-pil libjpeg-turbo-progs
peers_install libimage-exiftool-perl
exiftool=/usr/bin/exiftool

scripts/build.sh bench >/dev/null
ours=build/bench/bench/korvanest-prepare
work=build/bench/prepare
mkdir -p "$work"
photo=$work/photo.jpg
peers_photo "$work/photo.ppm" "$photo"
if [ "$("$exiftool" -s3 -Make "$photo")" != Korvanest ]; then
  "$exiftool" -q -overwrite_original -Make=Korvanest -Model="Bench Camera" \
    -DateTimeOriginal="2011:07:28 18:22:01" -ExposureTime=0.01 -FNumber=2.8 -ISO=200 "$photo"
fi

korvanest_one() { "$ours" "$input" "$work/ours.jpg" "$box" "$quality" --workers 1; }
korvanest_all() { "$ours" "$input" "$work/ours.jpg" "$box" "$quality"; }
# The floor encodes our fitted result, decoded once to PPM.
"$ours" "$photo" "$work/ours.jpg" "$box" "$quality"
"$djpeg" -outfile "$work/fitted.ppm" "$work/ours.jpg"
floor_one() {
  "$djpeg" -outfile /dev/null "$input"
  "$cjpeg" -quality "$quality" -optimize -outfile "$work/floor.jpg" "$work/fitted.ppm"
}
floor_all() { floor_one; } # libjpeg runs on one thread

peers_header "Prepare ${width}x${height} q92 JPEG -> fit ${box}x${box} (${fit/ /x}) Lanczos3, JPEG q$quality with Exif"
table "servicePrepareImage beside the same job by each tool" "$photo" jpg \
  korvanest vips imagemagick pillow floor

# Each output is checked for what the job asks: 1600 wide (the height as each tool rounds it)
# and the camera tags kept.
for out in ours vips magick pillow; do
  size=$("$exiftool" -s3 -ImageSize "$work/$out.jpg")
  make=$("$exiftool" -s3 -Make "$work/$out.jpg")
  [ "${size%x*}" = "$box" ] && [ "$make" = "Korvanest" ] \
    || echo "prepare: warning: $out.jpg is $size, Make '$make'" >&2
done

meets() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g) ? "met" : "NOT met" }'; }
vipsRatio=$(ratio "${one[korvanest]}" "${one[vips]}")
floorRatio=$(ratio "${one[korvanest]}" "${one[floor]}")
echo
echo "goal, one task: <= 0.80 x vips: $vipsRatio ($(meets "$vipsRatio" 0.80)); <= 1.50 x floor: $floorRatio ($(meets "$floorRatio" 1.50))"
