#!/usr/bin/env bash
# The DOS programs in DOSBox against the software PC: builds SHOW.EXE and
# PLAY.EXE, records the model's sound and frames and renders an imported XM
# song, runs SHOW.EXE four times in DOSBox at once (card set and ULTRASND
# unset, on a fast CPU and on 386-class ones) beside PLAY.EXE (the song to
# its end, and stopped by a key), then compares sound, screens and the
# pictures' timing; the refusals of both run headless. About two minutes.
# Usage: tests/dos/dos_show_test.sh BUILD_DIR   (where host/slideshow is)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
source "$root/scripts/setup_dos.sh"
here=$root/tests/dos
work=$root/build-dos/test
rm -rf "$work"
mkdir -p "$work"
exe=$root/build-dos/SHOW.EXE
play=$root/build-dos/PLAY.EXE
dos_build "$exe"
dos_build "$play" --play
dos_build "$root/build-dos/SHOWPROF.EXE" --profile
size=$(stat -c %s "$exe")
# An XM song from Debian's flobopuyo, imported; 77 s, its 10 ms envelopes
# within DOSBox's GUS emulation of the card model's.
song=$work/GAME2.MXM
"$build/tools/mxm/mxm" import -q /usr/share/games/flobopuyo/sfx/flobopuyo_game2.xm -o "$song"
"$build/tools/mxm/mxm" render "$song" -o "$work/song.wav" >/dev/null
head -c 1000 "$song" >"$work/SHORT.MXM"  # shorter than a header: refused

"$build/host/slideshow" --record "$work/model.wav" >/dev/null &
"$build/host/slideshow" --frames "$work/frames" >/dev/null &
wait
# A CPU fast enough that the timer interrupt's latency before it restarts
# the PIT stays near the model's (at 20000 cycles the periods stretch by
# about 0.02 %, 16 ms over the show), and slow ones where the show must still
# be whole: DOSBox's default for real-mode programs, about 3 MIPS, and a
# 386DX-class 6000. The first picture must be decoded before the song's row
# 1; when switching the PIT to the show's mode raises IRQ 0 at once (its
# output was low in the BIOS's square wave, as on a real 8254), the first
# tick comes 55 ms early and leaves 79 ms, which 3000 cycles cannot meet.
# With the card this build meets that case at start-up, so it runs at 6000.
slow=3000 slow_card=6000
# Each DOSBox wants about a core to keep emulated time with real time (its
# capture keys are pressed on the host's clock): no more at once than cores.
slots=$(nproc)
slot() {  # waits until fewer than $slots runs are going
  while (( $(jobs -rp | wc -l) >= slots )); do wait -n || true; done
}
slot; DOS_CYCLES=100000 "$here/run_dosbox.sh" "$exe" "$work/card" 240,3,3,5,5 &
slot; DOS_CYCLES=100000 "$here/run_dosbox.sh" "$exe" "$work/nocard" "" &
slot; DOS_CYCLES=$slow_card "$here/run_dosbox.sh" "$exe" "$work/slow_card" 240,3,3,5,5 &
slot; DOS_CYCLES=$slow "$here/run_dosbox.sh" "$exe" "$work/slow_nocard" "" &
export DOS_FILES="$song $work/SHORT.MXM"
slot; DOS_CYCLES=100000 DOS_ARGS=GAME2.MXM "$here/run_dosbox.sh" "$play" "$work/play_song" 240,3,3,5,5 &
slot; DOS_CYCLES=100000 DOS_ARGS=GAME2.MXM DOS_KEY_AFTER=20 "$here/run_dosbox.sh" "$play" "$work/play_key" 240,3,3,5,5 &
slot; DOS_HEADLESS=1 DOS_ARGS=SHORT.MXM "$here/run_dosbox.sh" "$play" "$work/play_short" &
slot; DOS_HEADLESS=1 DOS_ARGS=MISSING.MXM "$here/run_dosbox.sh" "$play" "$work/play_missing" &
slot; DOS_HEADLESS=1 DOS_ARGS= "$here/run_dosbox.sh" "$play" "$work/play_usage" &
slot; DOS_HEADLESS=1 DOS_TIMEOUT=240 DOS_CYCLES=100000 "$here/run_dosbox.sh" "$root/build-dos/SHOWPROF.EXE" \
  "$work/profile" 240,3,3,5,5 &
wait
unset DOS_FILES
# The refusals DOSBox can show: no XMS driver, no extended memory.
DOS_REFUSAL=xms "$here/run_dosbox.sh" "$exe" "$work/no_xms" &
DOS_REFUSAL=memory "$here/run_dosbox.sh" "$exe" "$work/no_memory" &
wait

failed=0
check() {  # check DESCRIPTION COMMAND...
  echo "== $1"
  if ! "${@:2}"; then
    echo "FAILED: $1"
    failed=1
  fi
}
exits_cleanly() {  # exits_cleanly RUN
  local program dosbox
  program=$(tr -d ' \r\n' <"$work/$1/c/RC.TXT" 2>/dev/null || echo none)
  dosbox=$(cat "$work/$1/dosbox_status.txt")
  echo "program's exit code $program, DOSBox exit status $dosbox"
  [ "$program" = 0 ] && [ "$dosbox" = 0 ]
}
one_capture() {  # one_capture RUN EXTENSION: the single file its capture key made
  local files=("$work/$1"/capture/*."$2")
  [ ${#files[@]} = 1 ] && [ -s "${files[0]}" ] && echo "${files[0]}"
}
silent() {  # silent WAV
  /usr/bin/python3 -c '
import sys, wave, numpy as np
w = wave.open(sys.argv[1]); s = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
print(f"{len(s) / 2 / w.getframerate():.2f} s captured, largest sample {np.abs(s).max() if len(s) else 0}")
sys.exit(1 if len(s) == 0 or np.abs(s).max() != 0 else 0)' "$1"
}

echo "SHOW.EXE: $size bytes"
check "with the card: exit codes" exits_cleanly card
check "without ULTRASND: exit codes" exits_cleanly nocard
check "with the card at $slow_card cycles: exit codes" exits_cleanly slow_card
check "without ULTRASND at $slow cycles: exit codes" exits_cleanly slow_nocard
refuses() {  # refuses RUN CODE MESSAGE
  local program output
  program=$(tr -d ' \r\n' <"$work/$1/c/RC.TXT" 2>/dev/null || echo none)
  output=$(tr -d '\r' <"$work/$1/c/OUT.TXT" 2>/dev/null || true)
  echo "exit code $program: $output"
  [ "$program" = "$2" ] && [[ $output == *"$3"* ]]
}
check "without an XMS driver: refused" refuses no_xms 3 "needs an XMS driver"
check "without extended memory: refused" refuses no_memory 4 "of free extended memory"
# The measure: a report with every picture's phases and the show's ticks.
profiled() {
  local report=$work/profile/c/PROFILE.TXT ticks
  [ -s "$report" ] || { echo "no PROFILE.TXT"; return 1; }
  tr -d '\r' <"$report" | sed -n '2,3p;/final/p;/with a tick/p'
  ticks=$(tr -d '\r' <"$report" | sed -n 's/^with a tick[^:]*: \([0-9]*\),.*/\1/p')
  # Pictures 0 to 18 each decoded, and a tick for every 19.8 ms of the 89 s show.
  [ "$(tr -d '\r' <"$report" | awk '$1 ~ /^[0-9]+$/ && $2 > 0' | wc -l)" = 19 ] && ((ticks > 4400))
}
check "SHOWPROF.EXE: its report" profiled
echo "PLAY.EXE: $(stat -c %s "$play") bytes"
check "PLAY.EXE: the song to its end, exit codes" exits_cleanly play_song
check "PLAY.EXE: stopped by a key, exit codes" exits_cleanly play_key
# The refusal carries the sentence the host's own check gives the file.
short_fault=$("$build/tools/mxm/mxm" info "$work/SHORT.MXM" 2>&1 >/dev/null | sed -n 's/^.*SHORT\.MXM: //p' | tail -1 || true)
check "PLAY.EXE: a file that fails the module check refused with its sentence" \
  refuses play_short 7 "SHORT.MXM is not a module PLAY can play: $short_fault"
check "PLAY.EXE: a missing file refused" refuses play_missing 6 "PLAY cannot open MISSING.MXM."
check "PLAY.EXE: without a song, its usage" refuses play_usage 5 "mxm import SONG.XM -o SONG.MXM"
for run in card nocard slow_card slow_nocard play_song play_key; do
  for kind in wav avi; do
    if ! one_capture $run $kind >/dev/null; then
      echo "FAILED: $run: no single .$kind capture"
      failed=1
    fi
  done
done
if ((failed == 0)); then
  check "with the card: sound against the model's" \
    /usr/bin/python3 "$here/compare_sound.py" "$(one_capture card wav)" "$work/model.wav" "$work/frames"
  check "without ULTRASND: silence" silent "$(one_capture nocard wav)"
  check "with the card: screens against the model's frames" \
    /usr/bin/python3 "$here/compare_screens.py" "$(one_capture card avi)" "$work/frames"
  check "without ULTRASND: screens against the model's frames (same picture timing)" \
    /usr/bin/python3 "$here/compare_screens.py" "$(one_capture nocard avi)" "$work/frames"
  check "with the card at $slow_card cycles: every picture at its own pattern start, the show as long as the song" \
    /usr/bin/python3 "$here/compare_timing.py" "$(one_capture slow_card avi)" "$work/model.wav" "$work/frames"
  check "without ULTRASND at $slow cycles: every picture at its own pattern start" \
    /usr/bin/python3 "$here/compare_timing.py" "$(one_capture slow_nocard avi)" "$work/model.wav" "$work/frames" --silent
  check "PLAY.EXE: the song against mxm render, to its end" \
    /usr/bin/python3 "$here/compare_song.py" "$(one_capture play_song wav)" "$work/song.wav" --to-end
  check "PLAY.EXE: stopped by a key, the sound so far against mxm render" \
    /usr/bin/python3 "$here/compare_song.py" "$(one_capture play_key wav)" "$work/song.wav" --stopped-by-key
fi
exit $failed
