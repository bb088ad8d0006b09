# What the peer comparisons share (sourced by bench/compare-peers.sh and bench/prepare.sh): the
# peers installed from Debian when missing, their programs, the test photo, each peer's job,
# the median of RUNS runs and the table.
#
# The caller installs the peers it needs with peers_install, sets runs, box, quality, work (a
# folder) and ours (our tool), defines korvanest_one and korvanest_all (and any further tool's
# NAME_one and NAME_all), and calls table with the job's input ($input) and output extension
# ($ext, jpg or ppm).

# peers_install PACKAGE...: installs the Debian packages that are missing (they are not build
# dependencies).
peers_install() {
  local missing=() p sudo=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "$(basename "$0"): installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q >/dev/null
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# The packages' own programs, by their full names: nothing else on PATH may stand in for them.
python=/usr/bin/python3
magick=$(command -v convert-im6.q16 || echo /usr/bin/convert)
vips=/usr/bin/vips
djpeg=/usr/bin/djpeg
cjpeg=/usr/bin/cjpeg

# peers_photo PPM JPG: a photo-like 6000 x 4000 picture (smooth gradients, texture and some
# sensor-like noise) as PPM and as a quality 92 JPEG (about the 8 MB of a camera's 24-megapixel
# photo), made once; then width, height, scale and fit (the size fitted into box x box).
peers_photo() {
  if [ ! -s "$1" ] || [ ! -s "$2" ]; then
    "$python" - "$1" "$2" <<'PYTHON'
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
print(*Image.open(sys.argv[1]).size)' "$1")
  scale=$("$python" -c "print(min($box / $width, $box / $height))")
  fit=$("$python" -c "w, h = $width, $height; s = min($box / w, $box / h); print(int(w * s), int(h * s))")
}

# Each peer on one task and on all cores; JPEG output at $quality with the metadata kept.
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
fitted = image.resize((int(sys.argv[3]), int(sys.argv[4])), Image.Resampling.LANCZOS)
if sys.argv[2].endswith(".jpg"):
    fitted.save(sys.argv[2], quality=int(sys.argv[5]), exif=image.info.get("exif", b""))
else:
    fitted.save(sys.argv[2])' "$input" "$work/pillow.$ext" ${fit} "$quality"
}
pillow_all() { pillow_one; } # Pillow resizes on one thread
djpeg_one() { "$djpeg" -outfile /dev/null "$input"; }
djpeg_all() { djpeg_one; } # libjpeg decodes on one thread

# The median wall time in milliseconds of RUNS runs of a command.
median_ms() {
  local times=() start end i
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "$(basename "$0"): $* failed" >&2; exit 1; }
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$((runs / 2 + 1))p"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# peers_header TITLE: the job and the machine.
peers_header() {
  local cpu
  cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
  echo "$1, whole processes, median of $runs runs"
  echo "machine: $(nproc) cores, ${cpu:-unknown cpu}, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "ratio = korvanest / tool (below 1: korvanest is faster)"
}

# table TITLE INPUT EXT TOOL...: the medians of each tool, and our ratio to each; the medians
# stay in one[TOOL] and all[TOOL].
declare -A one all
table() {
  local title=$1 tool
  input=$2
  ext=$3
  shift 3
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
