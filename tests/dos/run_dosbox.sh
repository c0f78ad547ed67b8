#!/usr/bin/env bash
# Runs a DOS program (SHOW.EXE, PLAY.EXE) once in DOSBox 0.74 under its own
# Xvfb display, with its GUS at 240, and keeps what came out: the sound as
# DOSBox's WAV capture and the screen as its video capture (both in emulated
# time, started by their keys), the program's output (OUT.TXT), its exit code
# and DOSBox's.
# Usage: run_dosbox.sh PROGRAM.EXE WORKDIR [ULTRASND value, empty = unset]
# DOS_CYCLES sets the CPU speed (default 20000); DOS_REFUSAL=xms or memory
# makes a short run without the XMS driver or without extended memory,
# headless, without captures. DOS_ARGS is the program's command line,
# DOS_FILES (paths, blank-separated) go beside it on drive C:, DOS_KEY_AFTER=S
# presses a key S seconds after the captures began, DOS_HEADLESS=1 runs
# without display and captures (for at most DOS_TIMEOUT seconds, default 60).
set -euo pipefail
exe=$1 work=$2 ultrasnd=${3-}
rm -rf "$work"
mkdir -p "$work/c" "$work/home" "$work/capture"
program=$(basename "$exe")
cp "$exe" "$work/c/$program"
for file in ${DOS_FILES-}; do cp "$file" "$work/c/"; done

setting="set ULTRASND="
[ -n "$ultrasnd" ] && setting="set ULTRASND=$ultrasnd"
# DOSBox's shell has no %ERRORLEVEL%: the exit code is found by IF ERRORLEVEL.
{
  echo "@echo off"
  echo "$setting"
  echo "$program ${DOS_ARGS-} > OUT.TXT"
  for code in 9 8 7 6 5 4 3 2 1; do echo "if errorlevel $code goto code$code"; done
  echo "echo 0 > RC.TXT"
  echo "goto end"
  for code in 9 8 7 6 5 4 3 2 1; do echo ":code$code"; echo "echo $code > RC.TXT"; echo "goto end"; done
  echo ":end"
} | sed 's/$/\r/' >"$work/c/RUN.BAT"

xms=true memsize=16
case ${DOS_REFUSAL-} in
  xms) xms=false ;;
  memory) memsize=1 ;;
esac
# Ctrl+Alt+F5, the video key, switches the X server's console instead: the
# captures get Ctrl with F5 (screenshot), F6 (sound) and F7 (video). A mapper
# file replaces every binding, so the space bar (DOS_KEY_AFTER's key) is
# bound to the emulated keyboard here too.
cat >"$work/mapper.map" <<MAP
mod_1 "key 306" "key 305"
hand_scrshot "key 286 mod1"
hand_recwave "key 287 mod1"
hand_video "key 288 mod1"
key_space "key 32"
MAP
cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
mapperfile=$work/mapper.map
[dosbox]
machine=svga_s3
memsize=$memsize
captures=$work/capture
[cpu]
core=normal
cputype=386
cycles=fixed ${DOS_CYCLES:-20000}
[mixer]
rate=44100
[gus]
gus=true
gusrate=44100
gusbase=240
gusirq=5
gusdma=3
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
oplmode=none
[dos]
xms=$xms
[autoexec]
mount c $work/c
c:
call RUN.BAT
exit
CONF

if [ -n "${DOS_REFUSAL-}" ] || [ -n "${DOS_HEADLESS-}" ]; then
  status=0
  HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout "${DOS_TIMEOUT:-60}" dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 || status=$?
  echo "$status" >"$work/dosbox_status.txt"
  exit 0
fi

# A free display of its own: Xvfb picks it and writes its number when ready.
# Other programs start and stop X servers on this machine too, so the
# display must answer, and DOSBox's window appear, else both start again.
xvfb=
trap '[ -z "$xvfb" ] || kill $xvfb 2>/dev/null || true' EXIT
start_display() {
  rm -f "$work/display.txt"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display.txt" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 200); do [ -s "$work/display.txt" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$work/display.txt")
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
start_dosbox() {  # true once DOSBox runs with its window, or runs on regardless
  start_display || { kill $xvfb 2>/dev/null; return 1; }
  HOME=$work/home SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/sdl_audio.raw \
    timeout 240 dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 &
  dosbox=$!
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name DOSBox >/dev/null 2>&1 && return 0
    kill -0 $dosbox 2>/dev/null || break
    sleep 0.05
  done
  kill -0 $dosbox 2>/dev/null && return 0
  wait $dosbox || true
  kill $xvfb 2>/dev/null
  return 1
}
for attempt in 1 2 3; do
  start_dosbox && break
  echo "DOSBox without a display at attempt $attempt: $(tail -1 "$work/dosbox.log" 2>/dev/null)" >>"$work/keys.log"
done
# Keys go to the window under the pointer (no window manager).
xdotool mousemove 40 40
# The sound starts seconds after the program and the first picture about as
# late: each capture key is pressed again until its file appears, each press
# given two seconds to take effect (a slow emulated CPU takes longer).
capture() {  # capture KEY PATTERN
  local attempt
  for attempt in $(seq 10); do
    xdotool key "$1"
    for _ in $(seq 40); do
      compgen -G "$work/capture/$2" >/dev/null && return 0
      sleep 0.05
    done
    echo "$1 not taken at attempt $attempt" >>"$work/keys.log"
  done
}
capture ctrl+F6 "*.wav"
capture ctrl+F7 "*.avi"
if [ -n "${DOS_KEY_AFTER-}" ]; then
  sleep "$DOS_KEY_AFTER"
  xdotool key space
fi
status=0
wait $dosbox || status=$?
echo "$status" >"$work/dosbox_status.txt"
