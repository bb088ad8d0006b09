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

peers=(libvips-tools imagemagick python3-pil libjpeg-turbo-progs)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "compare-peers: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q >/dev/null
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

# The packages' own programs, by their full names: nothing else on PATH may stand in for them.
python=/usr/bin/python3
magick=$(command -v convert-im6.q16 || echo /usr/bin/convert)
vips=/usr/bin/vips
djpeg=/usr/bin/djpeg

scripts/build.sh bench >/dev/null
ours=build/bench/bench/korvanest-resample
work=build/bench/peers
mkdir -p "$work"

# A photo-like picture: smooth gradients, texture and some sensor-like noise, made once, as PPM
# and as JPEG (about the 8 MB of a camera's 24-megapixel photo).
if [ ! -s "$work/photo.ppm" ] || [ ! -s "$work/photo.jpg" ]; then
  "$python" - "$work/photo.ppm" "$work/photo.jpg" <<'PYTHON'
import sys
from PIL import Image, ImageChops
w, h = 6000, 4000
red = Image.linear_gradient("L").resize((w, h))
green = Image.radial_gradient("L").resize((w, h))
blue = Image.effect_mandelbrot((w // 4, h // 4), (-2.0, -1.2, 1.0, 1.2), 60).resize((w, h))
noise = Image.effect_noise((w, h), 10)
bands = [ImageChops.add(b, noise, 1.0, -128) for b in (red, green, blue)]
photo = Image.merge("RGB", bands)
photo.save(sys.argv[1])
photo.save(sys.argv[2], quality=92)
PYTHON
fi
read -r width height < <("$python" -c 'import sys
from PIL import Image
print(*Image.open(sys.argv[1]).size)' "$work/photo.ppm")
scale=$("$python" -c "print(min($box / $width, $box / $height))")
fit=$("$python" -c "w, h = $width, $height; s = min($box / w, $box / h); print(int(w * s), int(h * s))")

# Each tool on one task and on all cores; $input and $ext (ppm or jpg) name the job.
korvanest_one() { "$ours" "$input" "$work/ours.$ext" "$box" --quality "$quality" --workers 1; }
korvanest_all() { "$ours" "$input" "$work/ours.$ext" "$box" --quality "$quality"; }
vips_one() { VIPS_CONCURRENCY=1 vips_all; }
vips_all() {
  local options=""
  [ "$ext" = jpg ] && options="[Q=$quality]"
  "$vips" resize "$input" "$work/vips.$ext$options" "$scale" --kernel lanczos3 --gap 0
}
imagemagick_one() { imagemagick -limit thread 1; }
imagemagick_all() { imagemagick; }
imagemagick() {
  "$magick" "$input" "$@" -filter Lanczos -resize "${box}x${box}" -quality "$quality" \
    "$work/magick.$ext"
}
pillow_one() {
  "$python" -c 'import sys
from PIL import Image
image = Image.open(sys.argv[1])
image = image.resize((int(sys.argv[3]), int(sys.argv[4])), Image.Resampling.LANCZOS)
image.save(sys.argv[2], quality=int(sys.argv[5]))' "$input" "$work/pillow.$ext" ${fit} "$quality"
}
pillow_all() { pillow_one; } # Pillow resizes on one thread
djpeg_one() { "$djpeg" -outfile /dev/null "$input"; }
djpeg_all() { djpeg_one; }

# The median wall time in milliseconds of RUNS runs of a command.
median_ms() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "compare-peers: $* failed" >&2; exit 1; }
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$((runs / 2 + 1))p"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# table TITLE INPUT EXT TOOL...: the medians of each tool, and our ratio to each.
table() {
  local title=$1 tool
  input=$2
  ext=$3
  shift 3
  declare -A one all
  for tool in "$@"; do
    one[$tool]=$(median_ms "${tool}_one")
    all[$tool]=$(median_ms "${tool}_all")
  done
  echo
  echo "$title"
  printf '%-12s %10s %7s %13s %7s\n' "tool" "1 task ms" "ratio" "all cores ms" "ratio"
  for tool in "$@"; do
    printf '%-12s %10s %7s %13s %7s\n' "$tool" "${one[$tool]}" \
      "$(ratio "${one[korvanest]}" "${one[$tool]}")" "${all[$tool]}" \
      "$(ratio "${all[korvanest]}" "${all[$tool]}")"
  done
}

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "Lanczos3 ${width}x${height} -> fit ${box}x${box} (${fit/ /x}), whole processes, median of $runs runs"
echo "machine: $(nproc) cores, ${cpu:-unknown cpu}, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ratio = korvanest / tool (below 1: korvanest is faster)"
table "JPEG in, JPEG out at quality $quality (decode, Lanczos3, encode; djpeg: the decode alone)" \
  "$work/photo.jpg" jpg korvanest vips imagemagick pillow djpeg
table "PPM in, PPM out (no codec: the resampling and plain file I/O)" \
  "$work/photo.ppm" ppm korvanest vips imagemagick pillow
