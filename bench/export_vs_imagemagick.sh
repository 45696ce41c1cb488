#!/usr/bin/env bash
# The obvious alternative a user has to our colour export: ImageMagick cutting
# the same photograph into 240 x 240 BMP tiles remapped, without dithering, to
# the same fixed 256-colour table. Our export must be at least 10 x faster.
# Usage: bench/export_vs_imagemagick.sh BUILD_FOLDER
# Skips (exit 0) when ImageMagick's convert is not installed, since it is a
# tool for this comparison only and not one of the project's dependencies.
set -euo pipefail

build=${1:?usage: export_vs_imagemagick.sh BUILD_FOLDER}
size=4800            # 20 x 20 = 400 tiles
limit=10

if ! command -v convert >/dev/null 2>&1 || ! convert -version 2>/dev/null | grep -q ImageMagick; then
  echo "export_vs_imagemagick: ImageMagick's convert is not installed; skipped"
  exit 0
fi
for tool in "$build/bin/tessel-cli" "$build/bin/bench_export"; do
  if [[ ! -x $tool ]]; then
    echo "export_vs_imagemagick: $tool is missing; build first" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-vs-im-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The image comes from the C++ benchmark's generator so that both benchmarks
# measure the same kind of photograph; the palette from the export's own table,
# the one every 8-bit colour tile carries.
"$build/bin/bench_export" --make-image "$work/photo.png" "$size"
"$build/bin/bench_export" --make-palette "$work/palette.bmp"
mkdir -p "$work/im" "$work/ours"

# A floating-point number of seconds between two `date +%s.%N` readings.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

start=$(date +%s.%N)
convert "$work/photo.png" -crop 240x240 +dither -remap "$work/palette.bmp" "BMP3:$work/im/tile_%d.bmp"
end=$(date +%s.%N)
im_seconds=$(elapsed "$start" "$end")

start=$(date +%s.%N)
"$build/bin/tessel-cli" export --image "$work/photo.png@1,0,0,1" --colour colour --out-dir "$work/ours" >/dev/null
end=$(date +%s.%N)
our_seconds=$(elapsed "$start" "$end")

im_tiles=$(find "$work/im" -name 'tile_*.bmp' | wc -l)
tiles=$(( (size / 240) * (size / 240) ))
if [[ $im_tiles -ne $tiles || ! -s $work/ours/map1.mbp ]]; then
  echo "export_vs_imagemagick: expected $tiles tiles from both; ImageMagick wrote $im_tiles" >&2
  exit 1
fi

echo "source: ${size} x ${size} RGB PNG, $tiles tiles"
echo "ImageMagick convert -crop -remap: ${im_seconds} s"
echo "tessel-cli export --colour colour: ${our_seconds} s"
awk -v im="$im_seconds" -v ours="$our_seconds" -v limit="$limit" 'BEGIN {
  if (ours <= 0) { print "ImageMagick time / our time: not measured"; exit 1 }
  ratio = im / ours
  ok = ratio >= limit
  printf "ImageMagick time / our time: %.2f (target >= %.2f) %s\n", ratio, limit, ok ? "PASS" : "FAIL"
  exit ok ? 0 : 1
}'
