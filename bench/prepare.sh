#!/usr/bin/env bash
# The photo preparation of the upload against the best-known imaging tools, each run as a whole
# process on the same 6000 x 4000 JPEG photo (quality 92, with Exif): decode it fully, fit it
# into 1600 x 1600 with Lanczos3 and write a JPEG at quality 85 that keeps the metadata.
#   korvanest    servicePrepareImage (bench/prepare_tool.cpp)
#   vips         vips resize --kernel lanczos3 --gap 0 (no shrink-on-load), saved [Q=85]
#   imagemagick  convert -filter Lanczos -resize 1600x1600 -quality 85
#   pillow       Image.resize(LANCZOS), save(quality=85, exif=...)
#   floor        djpeg's full decode plus cjpeg -optimize of the 1600 px result: the codec's
#                own cost, with no resampling at all
# Every tool runs RUNS times (default 5) on one task and on all cores; the table gives medians in
# milliseconds and the ratio of our time to each (below 1: we are faster). The goal: at most
# 0.8 x vips and at most 1.5 x the floor, on one task.
#
#   bench/prepare.sh          (RUNS=9 bench/prepare.sh for more runs)
#
# The peers are Debian packages, installed here when missing (they are not build dependencies).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
box=1600
quality=85

peers=(libvips-tools imagemagick python3-pil libjpeg-turbo-progs libimage-exiftool-perl)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "prepare: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q >/dev/null
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

# The packages' own programs, by their full names: nothing else on PATH may stand in for them.
python=/usr/bin/python3
magick=$(command -v convert-im6.q16 || echo /usr/bin/convert)
vips=/usr/bin/vips
djpeg=/usr/bin/djpeg
cjpeg=/usr/bin/cjpeg
exiftool=/usr/bin/exiftool

scripts/build.sh bench >/dev/null
ours=build/bench/bench/korvanest-prepare
work=build/bench/prepare
mkdir -p "$work"
input=$work/photo.jpg

# A photo-like picture (gradients, texture, noise) as a quality 92 JPEG with camera tags, made
# once.
if [ ! -s "$input" ]; then
  "$python" - "$work/photo.ppm" <<'PY'
import sys
from PIL import Image, ImageChops
w, h = 6000, 4000
red = Image.linear_gradient("L").resize((w, h))
green = Image.radial_gradient("L").resize((w, h))
blue = Image.effect_mandelbrot((w // 4, h // 4), (-2.0, -1.2, 1.0, 1.2), 60).resize((w, h))
noise = Image.effect_noise((w, h), 10)
bands = [ImageChops.add(b, noise, 1.0, -128) for b in (red, green, blue)]
Image.merge("RGB", bands).save(sys.argv[1])
PY
  "$cjpeg" -quality 92 -outfile "$input" "$work/photo.ppm"
  "$exiftool" -q -overwrite_original -Make=Korvanest -Model="Bench Camera" \
    -DateTimeOriginal="2011:07:28 18:22:01" -ExposureTime=0.01 -FNumber=2.8 -ISO=200 "$input"
  rm -f "$work/photo.ppm"
fi
read -r width height < <("$python" -c 'import sys
from PIL import Image
print(*Image.open(sys.argv[1]).size)' "$input")
scale=$("$python" -c "print(min($box / $width, $box / $height))")
fit=$("$python" -c "w, h = $width, $height; s = min($box / w, $box / h); print(int(w * s), int(h * s))")

# The fitted picture as PPM, for the floor's encode.
"$ours" "$input" "$work/ours.jpg" "$box" "$quality"
"$djpeg" -outfile "$work/fitted.ppm" "$work/ours.jpg"

korvanest_one() { "$ours" "$input" "$work/ours.jpg" "$box" "$quality" --workers 1; }
korvanest_all() { "$ours" "$input" "$work/ours.jpg" "$box" "$quality"; }
vips_one() { VIPS_CONCURRENCY=1 vips_all; }
vips_all() {
  "$vips" resize "$input" "$work/vips.jpg[Q=$quality]" "$scale" --kernel lanczos3 --gap 0
}
imagemagick_one() { imagemagick -limit thread 1; }
imagemagick_all() { imagemagick; }
imagemagick() {
  "$magick" "$input" "$@" -filter Lanczos -resize "${box}x${box}" -quality "$quality" \
    "$work/magick.jpg"
}
pillow_one() {
  "$python" -c 'import sys
from PIL import Image
image = Image.open(sys.argv[1])
fitted = image.resize((int(sys.argv[3]), int(sys.argv[4])), Image.Resampling.LANCZOS)
fitted.save(sys.argv[2], quality=int(sys.argv[5]), exif=image.info.get("exif", b""))' \
    "$input" "$work/pillow.jpg" ${fit} "$quality"
}
pillow_all() { pillow_one; } # Pillow resizes on one thread
floor_one() {
  "$djpeg" -outfile /dev/null "$input"
  "$cjpeg" -quality "$quality" -optimize -outfile "$work/floor.jpg" "$work/fitted.ppm"
}
floor_all() { floor_one; } # libjpeg runs on one thread

# The median wall time in milliseconds of RUNS runs of a command.
median_ms() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "prepare: $* failed" >&2; exit 1; }
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$((runs / 2 + 1))p"
}

tools=(korvanest vips imagemagick pillow floor)
declare -A one all
for tool in "${tools[@]}"; do
  one[$tool]=$(median_ms "${tool}_one")
  all[$tool]=$(median_ms "${tool}_all")
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
meets() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g) ? "met" : "NOT met" }'; }

# Each output is checked for what the job asks: 1600 wide (the height as each tool rounds it)
# and the camera tags kept.
for out in ours vips magick pillow; do
  size=$("$exiftool" -s3 -ImageSize "$work/$out.jpg")
  make=$("$exiftool" -s3 -Make "$work/$out.jpg")
  [ "${size%x*}" = "$box" ] && [ "$make" = "Korvanest" ] \
    || echo "prepare: warning: $out.jpg is $size, Make '$make'" >&2
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "Prepare ${width}x${height} q92 JPEG -> fit ${box}x${box} (${fit/ /x}) Lanczos3, JPEG q$quality with Exif"
echo "machine: $(nproc) cores, ${cpu:-unknown cpu}; median of $runs runs; ratio = korvanest / tool"
printf '%-12s %12s %8s %14s %8s\n' "tool" "1 task ms" "ratio" "all cores ms" "ratio"
for tool in "${tools[@]}"; do
  printf '%-12s %12s %8s %14s %8s\n' "$tool" "${one[$tool]}" \
    "$(ratio "${one[korvanest]}" "${one[$tool]}")" "${all[$tool]}" \
    "$(ratio "${all[korvanest]}" "${all[$tool]}")"
done
vipsRatio=$(ratio "${one[korvanest]}" "${one[vips]}")
floorRatio=$(ratio "${one[korvanest]}" "${one[floor]}")
echo "goal, one task: <= 0.80 x vips: $vipsRatio ($(meets "$vipsRatio" 0.80)); <= 1.50 x floor: $floorRatio ($(meets "$floorRatio" 1.50))"
