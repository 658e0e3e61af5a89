#!/usr/bin/env bash
# Makes the welcome clip played on entering the program: a soft two-note chime
# followed by a spoken Spanish greeting, mono MP3 of about 7 seconds.
# Needs espeak-ng, sox and lame (only to regenerate; the MP3 is committed).
set -euo pipefail
cd "$(dirname "$0")/../.."
salida=page/assets/sonido/bienvenida.mp3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

voz=es-419
espeak-ng --voices=es | grep -q ' es-419 ' || voz=es
espeak-ng -v "$voz+f3" -s 138 -p 58 -a 150 -w "$tmp/voz.wav" \
  "Bienvenida a Rarevor e zirezid Tormelin store. ¡Buenas ventas!"

r=22050
# chime: two bell-like notes with a fading tail
sox -n -r $r -c 1 "$tmp/n1.wav" synth 0.9 sine 880 sine 1760 remix - fade q 0.01 0.9 0.85 gain -9
sox -n -r $r -c 1 "$tmp/n2.wav" synth 1.1 sine 1318.5 sine 2637 remix - fade q 0.01 1.1 1.05 gain -10
sox "$tmp/n1.wav" "$tmp/n1p.wav" pad 0 0.25
sox "$tmp/n2.wav" "$tmp/n2p.wav" pad 0.3 0
sox -m "$tmp/n1p.wav" "$tmp/n2p.wav" "$tmp/campana.wav"
sox "$tmp/voz.wav" -r $r -c 1 "$tmp/voz22.wav" norm -2 pad 0.15 0.4
sox "$tmp/campana.wav" "$tmp/voz22.wav" "$tmp/todo.wav" norm -1
lame --quiet -m m -b 32 --resample 22.05 "$tmp/todo.wav" "$salida"
printf 'bienvenida %.1f s, %d bytes\n' "$(soxi -D "$tmp/todo.wav")" "$(stat -c %s "$salida")"
