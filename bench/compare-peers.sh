#!/usr/bin/env bash
# Compares our Lanczos3 downscale with the best-known imaging tools, each run as a whole process
# on the same 6000 x 4000 photo (binary PPM, so no decoder shrinks on load) fitted into
# 1600 x 1600 and written as PPM: libvips (vips resize --kernel lanczos3 --gap 0), ImageMagick
# (convert -filter Lanczos -resize) and Pillow (Image.resize with LANCZOS). Every tool runs RUNS
# times (default 5) on one task and on all cores; the table gives the medians in milliseconds
# and the ratio of our time to each peer's (below 1: we are faster).
#
#   bench/compare-peers.sh          (RUNS=9 bench/compare-peers.sh for more runs)
#
# The peers are Debian packages, installed here when missing (they are not build dependencies).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
box=1600

peers=(libvips-tools imagemagick python3-pil)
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

scripts/build.sh bench >/dev/null
ours=build/bench/bench/korvanest-resample
work=build/bench/peers
mkdir -p "$work"
input=$work/photo.ppm

# A photo-like picture: smooth gradients, texture and noise, made once.
if [ ! -s "$input" ]; then
  "$python" - "$input" <<'EOF'
import sys
from PIL import Image, ImageChops
w, h = 6000, 4000
red = Image.linear_gradient("L").resize((w, h))
green = Image.radial_gradient("L").resize((w, h))
blue = Image.effect_mandelbrot((w // 4, h // 4), (-2.0, -1.2, 1.0, 1.2), 60).resize((w, h))
noise = Image.effect_noise((w, h), 24)
bands = [ImageChops.add(b, noise, 1.0, -128) for b in (red, green, blue)]
Image.merge("RGB", bands).save(sys.argv[1])
EOF
fi
read -r width height < <("$python" -c 'import sys
from PIL import Image
print(*Image.open(sys.argv[1]).size)' "$input")
scale=$("$python" -c "print(min($box / $width, $box / $height))")
fit=$("$python" -c "w, h = $width, $height; s = min($box / w, $box / h); print(int(w * s), int(h * s))")

# Each tool on one task and on all cores.
korvanest_one() { "$ours" "$input" "$work/ours.ppm" "$box" --workers 1; }
korvanest_all() { "$ours" "$input" "$work/ours.ppm" "$box"; }
vips_one() { VIPS_CONCURRENCY=1 vips_all; }
vips_all() { "$vips" resize "$input" "$work/vips.ppm" "$scale" --kernel lanczos3 --gap 0; }
imagemagick_one() { imagemagick -limit thread 1; }
imagemagick_all() { imagemagick; }
imagemagick() { "$magick" "$input" "$@" -filter Lanczos -resize "${box}x${box}" "$work/magick.ppm"; }
pillow_one() {
  "$python" -c 'import sys
from PIL import Image
image = Image.open(sys.argv[1])
image.resize((int(sys.argv[3]), int(sys.argv[4])), Image.Resampling.LANCZOS).save(sys.argv[2])' \
    "$input" "$work/pillow.ppm" ${fit}
}
pillow_all() { pillow_one; } # Pillow resizes on one thread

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

tools=(korvanest vips imagemagick pillow)
declare -A one all
for tool in "${tools[@]}"; do
  one[$tool]=$(median_ms "${tool}_one")
  all[$tool]=$(median_ms "${tool}_all")
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "Lanczos3 ${width}x${height} -> fit ${box}x${box} (${fit/ /x}), PPM in and out, whole processes"
echo "machine: $(nproc) cores, ${cpu:-unknown cpu}; median of $runs runs; ratio = korvanest / peer"
printf '%-12s %12s %8s %14s %8s\n' "tool" "1 task ms" "ratio" "all cores ms" "ratio"
for tool in "${tools[@]}"; do
  printf '%-12s %12s %8s %14s %8s\n' "$tool" "${one[$tool]}" \
    "$(ratio "${one[korvanest]}" "${one[$tool]}")" "${all[$tool]}" \
    "$(ratio "${all[korvanest]}" "${all[$tool]}")"
done
