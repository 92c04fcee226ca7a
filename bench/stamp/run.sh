#!/bin/bash
# Stamping benchmark: 50 12-megapixel photos (COUNT to change it) with the built-in board at
# save width 2048 through `MarovinBoard stamp`, then one 50-megapixel photo for peak memory;
# beside them vipsthumbnail (resize only) and ImageMagick (resize and a text box) on the same
# photos when those are installed. One figure a line: milliseconds per photo and peak memory.
#   bench/stamp/run.sh BUILD_DIR [COUNT]
# The script builds MarovinBoard and the photo maker first (SKIP_BUILD=1 uses them as built).
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [COUNT] (configured with -DMAROVIN_BUILD_BENCH=ON)}" && pwd)
count=${2:-50}
if [ -z "${SKIP_BUILD:-}" ]; then
    cmake --build "$build" --target MarovinBoard stamp_bench_photos -j2 >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/config/VORK" "$tmp/in" "$tmp/big" "$tmp/work" "$tmp/vips" "$tmp/im"
QT_QPA_PLATFORM=offscreen "$build/bench/stamp/stamp_bench_photos" "$tmp/in" "$count" 4000 3000
QT_QPA_PLATFORM=offscreen "$build/bench/stamp/stamp_bench_photos" "$tmp/big" 1 8660 5774
mv "$tmp/big/photo0001.jpg" "$tmp/big/large.jpg"
printf '[OPTION]\npath=%s\n\n[setupBoard]\nsaveWidth=2048\n' "$tmp/work" \
    >"$tmp/config/VORK/MarovinBoard.conf"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config"
unset DISPLAY WAYLAND_DISPLAY
echo "photos: $count x 4000x3000, $(du -sm "$tmp/in" | cut -f1) MB; save width 2048"

# Runs a command; prints "<label>: <ms per photo> ms per photo, peak <MB> MB".
measure() {
    local label=$1 photos=$2
    shift 2
    local start end peak
    start=$(date +%s%N)
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f '%M' -o "$tmp/peak" "$@" >/dev/null 2>"$tmp/err" || true
        peak=$(tail -1 "$tmp/peak")
    else
        # Without time(1): the largest VmHWM seen while it runs.
        "$@" >/dev/null 2>"$tmp/err" &
        local pid=$! hwm
        peak=0
        while kill -0 "$pid" 2>/dev/null; do
            hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
            [ "${hwm:-0}" -gt "$peak" ] && peak=$hwm
            sleep 0.02
        done
        wait "$pid" || true
    fi
    end=$(date +%s%N)
    echo "$label: $(((end - start) / 1000000 / photos)) ms per photo, peak $((peak / 1024)) MB"
}

measure "MarovinBoard stamp (12 MP)" "$count" "$build/src/MarovinBoard" stamp "$tmp/in"
saved=$(find "$tmp/work" -name '*.jpg' | wc -l)
[ "$saved" -eq "$count" ] || { echo "only $saved of $count saved:"; cat "$tmp/err"; exit 1; }
measure "MarovinBoard stamp (50 MP, one photo)" 1 "$build/src/MarovinBoard" stamp "$tmp/big"
[ -n "$(find "$tmp/work" -name '*large.jpg')" ] || { echo "50 MP photo not saved:"; cat "$tmp/err"; exit 1; }

if command -v vipsthumbnail >/dev/null; then
    measure "vipsthumbnail -s 2048x2048 (resize only)" "$count" \
        vipsthumbnail -s 2048x2048 -o "$tmp/vips/%s.jpg" "$tmp"/in/*.jpg
else
    echo "vipsthumbnail: not installed, skipped"
fi

magick=""
for candidate in /usr/bin/convert convert; do
    if "$candidate" -version 2>/dev/null | grep -q ImageMagick; then
        magick=$candidate
        break
    fi
done
if [ -n "$magick" ]; then
    cat >"$tmp/im.sh" <<SCRIPT
for f in "$tmp"/in/*.jpg; do
    "$magick" "\$f" -resize 2048x2048 -fill white -draw 'rectangle 0,1036 700,1536' \
        -fill black -pointsize 40 -annotate +30+1120 'Site record 2024.01.01' \
        "$tmp/im/\$(basename "\$f")"
done
SCRIPT
    measure "ImageMagick convert -resize 2048x2048 -annotate" "$count" bash "$tmp/im.sh"
else
    echo "ImageMagick convert: not installed, skipped"
fi
