#!/usr/bin/env bash
# SHOW.EXE in DOSBox against the software PC: builds SHOW.EXE, records the
# model's sound and frames, runs the program four times in DOSBox at once
# (card set and ULTRASND unset, on a fast CPU and on a 386SX-class one), then
# compares sound, screens and the pictures' timing. About two minutes.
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
dos_build "$exe"
size=$(stat -c %s "$exe")

"$build/host/slideshow" --record "$work/model.wav" >/dev/null &
"$build/host/slideshow" --frames "$work/frames" >/dev/null &
wait
# A CPU fast enough that the timer interrupt's latency before it restarts
# the PIT stays near the model's (at 20000 cycles the periods stretch by
# about 0.02 %, 16 ms over the show), and DOSBox's default for real-mode
# programs, about 3 MIPS, where the show must still be whole.
slow=3000
DOS_CYCLES=100000 "$here/run_dosbox.sh" "$exe" "$work/card" 240,3,3,5,5 &
DOS_CYCLES=100000 "$here/run_dosbox.sh" "$exe" "$work/nocard" "" &
DOS_CYCLES=$slow "$here/run_dosbox.sh" "$exe" "$work/slow_card" 240,3,3,5,5 &
DOS_CYCLES=$slow "$here/run_dosbox.sh" "$exe" "$work/slow_nocard" "" &
wait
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
  echo "SHOW.EXE exit code $program, DOSBox exit status $dosbox"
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
check "with the card at $slow cycles: exit codes" exits_cleanly slow_card
check "without ULTRASND at $slow cycles: exit codes" exits_cleanly slow_nocard
refuses() {  # refuses RUN CODE MESSAGE
  local program output
  program=$(tr -d ' \r\n' <"$work/$1/c/RC.TXT" 2>/dev/null || echo none)
  output=$(tr -d '\r' <"$work/$1/c/OUT.TXT" 2>/dev/null || true)
  echo "SHOW.EXE exit code $program: $output"
  [ "$program" = "$2" ] && [[ $output == *"$3"* ]]
}
check "without an XMS driver: refused" refuses no_xms 3 "needs an XMS driver"
check "without extended memory: refused" refuses no_memory 4 "of free extended memory"
for run in card nocard slow_card slow_nocard; do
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
  check "with the card at $slow cycles: every picture at its own pattern start, the show as long as the song" \
    /usr/bin/python3 "$here/compare_timing.py" "$(one_capture slow_card avi)" "$work/model.wav" "$work/frames"
  check "without ULTRASND at $slow cycles: every picture at its own pattern start" \
    /usr/bin/python3 "$here/compare_timing.py" "$(one_capture slow_nocard avi)" "$work/model.wav" "$work/frames" --silent
fi
exit $failed
