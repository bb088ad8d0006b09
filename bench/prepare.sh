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
# A second table sets our two modes beside djpeg's full decode of the same file, the serial part
# that the rest should hide behind, in runs that take turns: wall time as a ratio to the decode,
# system time, page faults (minor and major) and peak memory, each the median of RUNS runs as
# getrusage reports them (GNU time). The goals: the default mode at most 1.15 x the decode, under
# 0.03 s of system time, 5,000 page faults and 24 MB; one task at most 1.45 x the decode. A row
# for our program's start-up alone (loading it and its libraries, then ending) shows what of
# each figure is not the preparation's. Where perf works, its counters of the same commands
# follow.
#
#   bench/prepare.sh          (RUNS=9 bench/prepare.sh for more runs; COSTS_ONLY=1 for the
#                             second table alone)
#
# The peers are Debian packages, installed here when missing (they are not build dependencies).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
box=1600
quality=85
source bench/peers.sh
peers_install libvips-tools imagemagick python3-pil libjpeg-turbo-progs
peers_install libimage-exiftool-perl time
exiftool=/usr/bin/exiftool
gnutime=/usr/bin/time

scripts/build.sh bench >/dev/null
# PREPARE_TOOL measures another build of our tool (an older commit's) with the same script.
ours=${PREPARE_TOOL:-build/bench/bench/korvanest-prepare}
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
meets() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g) ? "met" : "NOT met" }'; }
# COSTS_ONLY=1 skips the peers' table, for quick turns on our own costs.
if [ "${COSTS_ONLY:-0}" != 1 ]; then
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

  vipsRatio=$(ratio "${one[korvanest]}" "${one[vips]}")
  floorRatio=$(ratio "${one[korvanest]}" "${one[floor]}")
  echo
  echo "goal, one task: <= 0.80 x vips: $vipsRatio ($(meets "$vipsRatio" 0.80)); <= 1.50 x floor: $floorRatio ($(meets "$floorRatio" 1.50))"
fi

# ---- Costs beside djpeg's full decode ----

# costs_run NAME COMMAND...: one run under GNU time, its wall time (to the millisecond, which
# GNU time does not give), system seconds, page faults and peak resident kilobytes appended to
# $work/NAME.costs.
costs_run() {
  local name=$1 start end
  shift
  start=$(date +%s%N)
  "$gnutime" -f '%S %R %F %M' -o "$work/$name.run" "$@" >/dev/null 2>&1 \
    || { echo "$(basename "$0"): $* failed" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v ms=$(((end - start) / 1000000)) '{ printf "%.3f %s %d %s\n", ms / 1000, $1, $2 + $3, $4 }' \
    "$work/$name.run" >>"$work/$name.costs"
}
# costs_median NAME COLUMN: the median of one column of NAME's runs.
costs_median() {
  awk -v c="$2" '{ print $c }' "$work/$1.costs" | sort -g | sed -n "$((runs / 2 + 1))p"
}

input=$photo
modes=(default one start decode)
for mode in "${modes[@]}"; do rm -f "$work/$mode.costs"; done
# The three take turns, so that a change of the machine's load meets each alike.
for ((i = 0; i < runs; i++)); do
  costs_run default "$ours" "$photo" "$work/ours.jpg" "$box" "$quality"
  costs_run one "$ours" "$photo" "$work/ours.jpg" "$box" "$quality" --workers 1
  costs_run start "$ours" --start-up-only
  costs_run decode "$djpeg" -outfile /dev/null "$photo"
done
declare -A wall sys faults peak
for mode in "${modes[@]}"; do
  wall[$mode]=$(costs_median "$mode" 1)
  sys[$mode]=$(costs_median "$mode" 2)
  faults[$mode]=$(costs_median "$mode" 3)
  peak[$mode]=$(costs_median "$mode" 4)
done
echo
echo "Costs beside djpeg's full decode of the same file (medians of $runs runs taken in turn)"
printf '%-26s %8s %9s %8s %8s %9s\n' "" "wall s" "x decode" "sys s" "faults" "peak MB"
for mode in "${modes[@]}"; do
  case $mode in
  default) label="korvanest (band workers)" ;;
  one) label="korvanest --workers 1" ;;
  start) label="korvanest start-up alone" ;;
  decode) label="djpeg full decode" ;;
  esac
  printf '%-26s %8s %9s %8s %8s %9s\n' "$label" "${wall[$mode]}" \
    "$(ratio "${wall[$mode]}" "${wall[decode]}")" "${sys[$mode]}" "${faults[$mode]}" \
    "$(awk -v k="${peak[$mode]}" 'BEGIN { printf "%.1f", k / 1024 }')"
done
defaultRatio=$(ratio "${wall[default]}" "${wall[decode]}")
oneRatio=$(ratio "${wall[one]}" "${wall[decode]}")
peakMB=$(awk -v k="${peak[default]}" 'BEGIN { printf "%.1f", k / 1024 }')
below() { awk -v v="$1" -v g="$2" 'BEGIN { print (v < g) ? "met" : "NOT met" }'; }
echo
echo "goal, default: <= 1.15 x decode: $defaultRatio ($(meets "$defaultRatio" 1.15));" \
  "sys < 0.03 s: ${sys[default]} ($(below "${sys[default]}" 0.03));" \
  "faults < 5000: ${faults[default]} ($(below "${faults[default]}" 5000));" \
  "peak < 24 MB: $peakMB ($(below "$peakMB" 24))"
echo "goal, one task: <= 1.45 x decode: $oneRatio ($(meets "$oneRatio" 1.45))"
net() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { printf "%.2f", (a - b) / d }'; }
echo "less our start-up: default $(net "${wall[default]}" "${wall[start]}" "${wall[decode]}") x decode," \
  "one task $(net "${wall[one]}" "${wall[start]}" "${wall[decode]}") x decode;" \
  "faults $((faults[default] - faults[start])); peak" \
  "$(awk -v a="${peak[default]}" -v b="${peak[start]}" 'BEGIN { printf "%.1f", (a - b) / 1024 }') MB"

# perf's own counters where the sandbox lets it count (software events need no privilege).
if command -v perf >/dev/null && perf stat -e task-clock true >/dev/null 2>&1; then
  events=task-clock,page-faults,context-switches,cpu-migrations
  echo
  echo "perf stat -r $runs -e $events"
  for mode in "${modes[@]}"; do
    case $mode in
    default) command=("$ours" "$photo" "$work/ours.jpg" "$box" "$quality") ;;
    one) command=("$ours" "$photo" "$work/ours.jpg" "$box" "$quality" --workers 1) ;;
    start) command=("$ours" --start-up-only) ;;
    decode) command=("$djpeg" -outfile /dev/null "$photo") ;;
    esac
    echo "-- $mode"
    perf stat -r "$runs" -e "$events" "${command[@]}" 2>&1 >/dev/null \
      | grep -E 'task-clock|page-faults|context-switches|migrations|elapsed|user|sys' \
      | sed 's/^ */   /'
  done
else
  echo
  echo "perf cannot count here; the figures above are getrusage's (GNU time)"
fi
