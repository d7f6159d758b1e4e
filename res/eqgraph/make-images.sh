#!/usr/bin/env bash
# Regenerates the EQ graph's images with ImageMagick (convert). The PNG and GIF files
# are committed; run this only after changing a drawing below.
set -euo pipefail
cd "$(dirname "$0")/image"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Band thumb: a dark disc with a light rim, four states (normal, hover, pressed,
# disabled) side by side, drawn 4x larger and scaled down for smooth edges.
thumb_state() {  # fill rim out
  convert -size 100x100 xc:none -fill "$1" -stroke "$2" -strokewidth 7 \
    -draw "circle 50,50 50,6" -resize 25x25 "$3"
}
thumb_state '#2b3742' '#9fb3c4' "$tmp/t0.png"
thumb_state '#34495a' '#d8e4ee' "$tmp/t1.png"
thumb_state '#1f5f86' '#ffffff' "$tmp/t2.png"
thumb_state '#2a2e33' '#5c646c' "$tmp/t3.png"
convert "$tmp"/t0.png "$tmp"/t1.png "$tmp"/t2.png "$tmp"/t3.png +append -strip -depth 8 PNG32:eq_thumb.png

# Crossover thumb: a rounded square, so that H and L read apart from the bands.
xover_state() {  # fill rim out
  convert -size 100x100 xc:none -fill "$1" -stroke "$2" -strokewidth 7 \
    -draw "roundrectangle 8,8 91,91 22,22" -resize 25x25 "$3"
}
xover_state '#3a2f24' '#e0a050' "$tmp/x0.png"
xover_state '#4a3a2a' '#f5c27a' "$tmp/x1.png"
xover_state '#7a4a16' '#ffffff' "$tmp/x2.png"
xover_state '#2a2e33' '#5c646c' "$tmp/x3.png"
convert "$tmp"/x0.png "$tmp"/x1.png "$tmp"/x2.png "$tmp"/x3.png +append -strip -depth 8 PNG32:eq_xover_thumb.png

# Q handles: a left and a right arrow head, 20 x 17, four states like the thumbs.
arrow_state() {  # fill out
  convert -size 80x68 xc:none -fill "$1" -stroke '#10161b' -strokewidth 4 \
    -draw "polygon 66,8 66,60 14,34" -resize 20x17 "$2"
}
arrow_state '#c8d4de' "$tmp/q0.png"
arrow_state '#eef4f9' "$tmp/q1.png"
arrow_state '#5fb3e6' "$tmp/q2.png"
arrow_state '#5c646c' "$tmp/q3.png"
convert "$tmp"/q0.png "$tmp"/q1.png "$tmp"/q2.png "$tmp"/q3.png +append -strip -depth 8 PNG32:eq_qleft.png
for i in 0 1 2 3; do convert "$tmp/q$i.png" -flop "$tmp/r$i.png"; done
convert "$tmp"/r0.png "$tmp"/r1.png "$tmp"/r2.png "$tmp"/r3.png +append -strip -depth 8 PNG32:eq_qright.png

# Watermark: the name, faint, for the graph's lower right corner.
convert -size 640x96 xc:none -font DejaVu-Sans-Bold -pointsize 64 -kerning 10 \
  -fill 'rgba(204,204,204,0.09)' -gravity center -annotate +0+0 'VELMORA' \
  -resize 160x24 -strip -depth 8 PNG32:eq_watermark.png

# Loading animation: twelve frames of twelve dots running round, the head brightest,
# drawn on the overlay's dark grey and made transparent outside the dots.
frames=()
for f in $(seq 0 11); do
  args=()
  for d in $(seq 0 11); do
    age=$(( (f - d + 12) % 12 ))
    alpha=$(awk -v a="$age" 'BEGIN { printf "%.2f", 1.0 - a * 0.075 }')
    angle=$(awk -v d="$d" 'BEGIN { printf "%.5f", d * 3.14159265 / 6 - 3.14159265 / 2 }')
    cx=$(awk -v t="$angle" 'BEGIN { printf "%.1f", 80 + 52 * cos(t) }')
    cy=$(awk -v t="$angle" 'BEGIN { printf "%.1f", 80 + 52 * sin(t) }')
    r=$(awk -v a="$age" 'BEGIN { printf "%.1f", 11 - a * 0.5 }')
    ex=$(awk -v c="$cx" -v r="$r" 'BEGIN { printf "%.1f", c + r }')
    args+=(-fill "rgba(95,179,230,$alpha)" -draw "circle $cx,$cy $ex,$cy")
  done
  convert -size 160x160 xc:'#262b30' "${args[@]}" -resize 40x40 "$tmp/g$f.png"
  frames+=("$tmp/g$f.png")
done
convert -delay 8 -loop 0 "${frames[@]}" -transparent '#262b30' GIF_LOADING.gif
