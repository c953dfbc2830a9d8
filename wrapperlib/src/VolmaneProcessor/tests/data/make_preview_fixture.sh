#!/usr/bin/env bash
# Makes preview.mp3, the preset preview player's test fixture: half a second at 48 kHz, a
# 440 Hz sine on the left and a quieter 660 Hz sine on the right, so that the channels differ.
# Needs sox and lame (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -b 16 -c 1 "$work/left.wav" synth 0.5 sine 440 gain -6
sox -n -r 48000 -b 16 -c 1 "$work/right.wav" synth 0.5 sine 660 gain -12
sox -M "$work/left.wav" "$work/right.wav" "$work/stereo.wav"
lame --quiet --noreplaygain -b 96 --cbr -m s "$work/stereo.wav" preview.mp3
