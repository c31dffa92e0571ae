#!/usr/bin/env bash
# Makes the six built-in ambient tracks (app/assets/ambience/*.m4a) from synthesised noise: about 60 s each,
# mono AAC in M4A, with the last 4 s cross-faded into the first 4 s so that the loop has no seam.
# Deterministic: sox runs in its repeatable mode and ffmpeg writes bit-exact files without metadata, so the same
# tools give the same bytes. Needed only to regenerate the committed files (apt-get install sox ffmpeg python3).
#
# The encoder would code the loop's first and last frames against silence (its priming before, its padding
# after), which decodes as a step where the end runs into the start. So each loop is encoded with one frame of
# its own end before it and two of its own start after it, and trim_frames.py then drops the frames of that
# context: the frame left before the loop's first one stands where the encoder's priming frame stood (the edit
# list skips its samples), so a player decodes exactly the loop, continuous across the wrap.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/app/assets/ambience}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

rate=44100
# The loop is a whole number of AAC frames (1024 samples; 2584 of them are 60.0004 s), so whole frames of the
# encoded file hold exactly the loop once its context is dropped.
frame=1024              # samples in an AAC frame (and the encoder's priming)
body=$((2584 * frame))  # samples in the finished loop
seam=$((4 * rate))      # samples cross-faded from the end into the start
total=$(((body + seam + rate - 1) / rate + 1))  # seconds of source, a little more than needed

sx() { sox -R -V1 "$@"; }

# Drops: a short falling tone, placed at fixed offsets.
drops() {  # name freq-from freq-to length gain offsets...
    local name=$1 from=$2 to=$3 len=$4 gain=$5
    shift 5
    sx -n -r $rate -c 1 "$work/$name-one.wav" synth "$len" sine "$from-$to" fade q 0.004 "$len" "$(echo "$len * 0.8" | bc -l)" gain "$gain"
    local inputs=()
    local i=0
    for at in "$@"; do
        sx "$work/$name-one.wav" "$work/$name-$i.wav" pad "$at" 0
        inputs+=("$work/$name-$i.wav")
        i=$((i + 1))
    done
    sx -m "${inputs[@]}" "$work/$name-all.wav" pad 0 "$total" trim 0 "$total"
}

# Rain: a wide band of pink noise with a brighter hiss of drops on roofs and leaves.
sx -n -r $rate -c 1 "$work/rain.wav" synth $total pinknoise highpass 350 lowpass 7000 \
    synth $total whitenoise amod 0.35 35 gain -6 highpass 2500 lowpass 9000 gain -n -3

# Wind: low noise through a narrow band whose level swells slowly.
sx -n -r $rate -c 1 "$work/wind.wav" synth $total brownnoise band -n 520 300 tremolo 0.11 55 tremolo 0.043 40 \
    gain -n -3

# Breeze: soft, dark noise with slow swells.
sx -n -r $rate -c 1 "$work/breeze.wav" synth $total pinknoise lowpass 1400 highpass 120 tremolo 0.07 45 gain -n -6

# Fireplace: the low roar of the flames and sparse crackles (only the loudest peaks of a noise pass the gate).
sx -n -r $rate -c 1 "$work/roar.wav" synth $total brownnoise lowpass 600 tremolo 0.9 25 gain -n -8
sx -n -r $rate -c 1 "$work/crackle.wav" synth $total whitenoise gain -n \
    compand 0.0005,0.03 -40,-90,-0.9,-90,-0.3,-6 0 -90 highpass 900 gain -n -4
sx -m "$work/roar.wav" "$work/crackle.wav" "$work/fireplace.wav" gain -n -3

# Forest: a quiet bed of leaves and a few birds calling at fixed times.
sx -n -r $rate -c 1 "$work/leaves.wav" synth $total pinknoise highpass 250 lowpass 3200 tremolo 0.15 30 gain -n -16
drops chirp 3200 4300 0.11 -14 3 3.2 11.5 11.7 11.9 19 27.4 27.6 36 36.2 44.8 52 52.15 52.3 58.5
drops call 2400 1900 0.22 -16 7 23 40.5 48
sx -m "$work/leaves.wav" "$work/chirp-all.wav" "$work/call-all.wav" "$work/forest.wav" gain -n -3

# Cave: a deep hollow rumble and echoing drips.
sx -n -r $rate -c 1 "$work/rumble.wav" synth $total brownnoise lowpass 260 tremolo 0.05 30 gain -n -6
drops drip 1500 700 0.05 -10 2.5 9.1 14.8 21.3 29.9 35.2 42.6 50.1 56.7
sx "$work/drip-all.wav" "$work/drips.wav" reverb 70 50 100 100 0 0 trim 0 $total
sx -m "$work/rumble.wav" "$work/drips.wav" "$work/cave.wav" gain -n -3

for name in rain wind breeze fireplace forest cave; do
    src=$work/$name.wav
    sx "$src" "$work/$name-head.wav" trim 0s ${seam}s fade q ${seam}s
    sx "$src" "$work/$name-tail.wav" trim ${body}s ${seam}s fade q 0 ${seam}s ${seam}s
    sx "$src" "$work/$name-mid.wav" trim ${seam}s $((body - seam))s
    sx -m -v 1 "$work/$name-head.wav" -v 1 "$work/$name-tail.wav" "$work/$name-join.wav"
    sx "$work/$name-join.wav" "$work/$name-mid.wav" "$work/$name-loop.wav" gain -n -3
    sx "$work/$name-loop.wav" "$work/$name-before.wav" trim $((body - frame))s ${frame}s
    sx "$work/$name-loop.wav" "$work/$name-after.wav" trim 0s $((2 * frame))s
    sx "$work/$name-before.wav" "$work/$name-loop.wav" "$work/$name-after.wav" "$work/$name-wrapped.wav"
    ffmpeg -nostdin -loglevel error -y -i "$work/$name-wrapped.wav" -map_metadata -1 -fflags +bitexact \
        -flags:a +bitexact -c:a aac -b:a 64k -ac 1 -movflags +faststart "$work/$name.m4a"
    # Frame 0 decodes the priming, frame 1 the end context, frames 2 to 2585 the loop.
    python3 "$root/tools/ambience/trim_frames.py" "$work/$name.m4a" "$out/$name.m4a" 1 $((body / frame + 1))
    echo "$out/$name.m4a"
done
