#!/usr/bin/env bash
# Measures the show's speed goals and writes docs/performance.md: whole
# processes timed in turn (medians), mxm render against openmpt123 song by
# song (4 to 32 channels), the Google Benchmark suite, the window's share of
# a core under Xvfb, and perf profiles of where the time goes. Sections of
# docs/performance.md that this script does not write (another part's, such
# as "## The DOS program") are carried over as they stand.
#   scripts/bench.sh [RUNS]      (default 7 runs per whole-process figure)
# SONG_RUNS=N (default 5) runs per song and player.
# BASELINE=DIR (a build tree of an earlier commit with build/host/slideshow
# and build/tools/mxm/mxm) adds that build's figures beside these, timed in
# the same turns.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
# The benchmarks, the peer player and the songs, perf and Xvfb for the window.
need_packages libbenchmark-dev openmpt123 linux-perf xvfb xauth flobopuyo pekka-kana-2-data tecnoballz-data
runs=${1:-7}
build="$root/build"
out="$root/docs/performance.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLIDESHOW_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target slideshow mxm contact-sheet slideshow-icon benchmarks make-bench-song >/dev/null
show="$build/host/slideshow"
mxm="$build/tools/mxm/mxm"
"$build/bench/make-bench-song" "$work/busy8.xm" 8 8
# The floor of a process here: a C program that only returns, linked statically.
printf 'int main(void) { return 0; }\n' | cc -O2 -static -x c - -o "$work/floor-static"

# time_once NAME COMMAND...: wall, user and system seconds of one run, appended to $work/NAME.
# Like /usr/bin/time, to the microsecond: wall from the clock, user and
# system from the child's own rusage (wait4).
time_once() {
  local name=$1; shift
  python3 - "$@" >> "$work/$name" <<'TIME'
import os, subprocess, sys, time
t0 = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, usage = os.wait4(child.pid, 0)
wall = time.perf_counter() - t0
print(f"{wall:.6f} {usage.ru_utime:.6f} {usage.ru_stime:.6f}")
TIME
}

# time_fresh NAME OUTPUT COMMAND...: as time_once, into a file that does not
# exist yet, as a user's first recording (replacing a file costs the file
# system's flush of the new one on top).
time_fresh() {
  local name=$1 output=$2; shift 2
  rm -f "$output"
  time_once "$name" "$@"
}

cd "$work"
# The whole-process figures, one run of each in turn so that a noisy
# neighbour hits them all alike. The heaviest (the media module's loading,
# the peer) come last, before the baseline's: a quick command right after
# one of them starts measurably slower (0.5 ms here).
base=${BASELINE:+$BASELINE/host/slideshow}
for ((i = 0; i < runs; i++)); do
  if [ -n "$base" ]; then
    time_once base_headless "$base" --headless
    time_fresh base_wav base.wav "$base" --record base.wav
  fi
  time_once headless "$show" --headless
  time_once startup "$show" --headless --max-seconds 0.001
  time_fresh wav show.wav "$show" --record show.wav
  time_fresh flac show.flac "$show" --record show.flac
  time_fresh timeline show.png "$show" --timeline show.png
  time_fresh render busy8.wav "$mxm" render busy8.xm -o busy8.wav
  # Like for like: 44100 Hz, 16-bit, linear interpolation.
  time_fresh openmpt busy8.xm.wav openmpt123 --quiet --render --filter 2 --samplerate 44100 --no-float --force busy8.xm
  time_once startup_media "$show" --record tiny.mp4 --max-seconds 0.001
done

# Start-up: every executable's --version and --help, the PC's creation, and
# the floor beside them, one run of each in turn; a run takes a few
# milliseconds, so many runs, timed in one process.
startup_runs=${STARTUP_RUNS:-60}
base_mxm=${BASELINE:+$BASELINE/tools/mxm/mxm}
python3 - "$work" "$startup_runs" <<STARTUP
import os, subprocess, sys, time
work, runs = sys.argv[1], int(sys.argv[2])
commands = [
    ("floor_true", ["/bin/true"]),
    ("floor_static", ["$work/floor-static"]),
    ("slideshow_version", ["$show", "--version"]),
    ("slideshow_help", ["$show", "--help"]),
    ("slideshow_start", ["$show", "--headless", "--max-seconds", "0.001"]),
    ("mxm_version", ["$mxm", "--version"]),
    ("mxm_help", ["$mxm", "--help"]),
    ("contact_sheet_version", ["$build/tools/contact_sheet/contact-sheet", "--version"]),
    ("icon_version", ["$build/tools/icon/slideshow-icon", "--version"]),
]
if "$base":
    commands += [("base_slideshow_version", ["$base", "--version"]),
                 ("base_slideshow_start", ["$base", "--headless", "--max-seconds", "0.001"]),
                 ("base_mxm_version", ["$base_mxm", "--version"])]
# mxm info imports and plays the song (tens of milliseconds): in a round of
# its own, since a quick command right after it starts measurably slower.
longer = [("mxm_info", ["$mxm", "info", "$work/busy8.xm"])]
files = {name: open(f"{work}/startup_{name}", "w") for name, _ in commands + longer}
for group in (commands, longer):
    for _ in range(runs):
        for name, argv in group:
            t0 = time.perf_counter()
            child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, _, usage = os.wait4(child.pid, 0)
            wall = time.perf_counter() - t0
            print(f"{wall:.6f} {usage.ru_utime:.6f} {usage.ru_stime:.6f} {usage.ru_minflt}", file=files[name])
STARTUP

# The songs by channel count: every song of the peer comparison's packages
# that mxm renders (and the S3M and IT songs installed, once it reads them),
# and busy XMs of 20 to 32 channels for the card's larger voice counts. Each
# song is copied here, so that openmpt123 writes beside it.
mkdir -p songs
for c in 20 24 28 32; do "$build/bench/make-bench-song" "songs/busy$c.xm" "$c" 8; done
for f in /usr/share/games/flobopuyo/sfx/*.xm /usr/share/games/pekka-kana-2/data/music/*.xm \
         /usr/share/games/tecnoballz/musics/*.mod /usr/share/games/gl-117/music/*.s3m \
         /usr/share/games/penguin-command/sound/*.s3m /usr/share/games/biniax2/music/*.it; do
  [ -f "$f" ] && cp "$f" songs/
done
: > songs.txt
: > songs_base.txt
base_mxm=${BASELINE:+$BASELINE/tools/mxm/mxm}
for f in songs/*; do
  # The BASELINE build is timed only on the songs it can play.
  if [ -n "$base_mxm" ] && "$base_mxm" render "$f" -o songs/probe.wav >/dev/null 2>&1; then echo "$f" >> songs_base.txt; fi
  rm -f songs/probe.wav
  # "NAME: T ticks, S s (...), C channels on V voices": kept when mxm plays it.
  if line=$("$mxm" render "$f" -o songs/probe.wav 2>/dev/null | tail -1) && [ -s songs/probe.wav ]; then
    python3 - "$f" "$line" >> songs.txt <<'SONG'
import re, sys
m = re.search(r"([0-9.]+) s .* ([0-9]+) channels on ([0-9]+) voices", sys.argv[2])
if m: print(sys.argv[1], m.group(1), m.group(2), m.group(3))
SONG
  fi
  rm -f songs/probe.wav
done
song_runs=${SONG_RUNS:-5}
for ((i = 0; i < song_runs; i++)); do
  while read -r f _; do
    n=$(basename "$f")
    grep -qxF "$f" songs_base.txt && time_fresh "song_base_$n" songs/b.wav "$base_mxm" render "$f" -o songs/b.wav
    time_fresh "song_mxm_$n" songs/m.wav "$mxm" render "$f" -o songs/m.wav
    time_fresh "song_peer_$n" "$f.wav" openmpt123 --quiet --render --filter 2 --samplerate 44100 --no-float \
      --subsong 0 --force "$f"
  done < songs.txt
done
rm -f songs/*.wav
for ((i = 0; i < (runs + 1) / 2; i++)); do
  [ -n "$base" ] && time_fresh base_mp4 base.mp4 "$base" --record base.mp4
  time_fresh mp4 show.mp4 "$show" --record show.mp4
  time_fresh mkv show.mkv "$show" --record show.mkv
done
show_s=$(python3 -c "import os; print(f'{(os.path.getsize(\"show.wav\") - 44) / 4 / 44100:.3f}')")
song_s=$(python3 -c "import os; print(f'{(os.path.getsize(\"busy8.wav\") - 44) / 4 / 44100:.3f}')")

# The window: a share of one core while it plays, after start-up, with the
# dummy and the disk audio drivers under Xvfb.
window_share() {  # window_share DRIVER [SLIDESHOW] -> percent of one core from 5 s to 25 s
  local driver=$1 exe=${2:-$show} pid ticks a b
  ticks=$(getconf CLK_TCK)
  rm -f "$work/window.pid"
  SDL_AUDIODRIVER=$driver SDL_DISKAUDIOFILE="$work/disk.raw" \
    xvfb-run -a sh -c 'echo $$ > "$1"; shift; exec "$@"' sh "$work/window.pid" "$exe" --max-seconds 40 >/dev/null 2>&1 &
  local runner=$!
  for _ in $(seq 100); do [ -s "$work/window.pid" ] && break; sleep 0.1; done
  pid=$(cat "$work/window.pid")
  sleep 5
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || true)
  sleep 20
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  rm -f "$work/disk.raw"
  # A window that did not last the 25 s (no display to be had) has no figure.
  if [ -n "$a" ] && [ -n "$b" ]; then python3 -c "print(f'{($b - $a) / $ticks / 20 * 100:.2f}')"; else echo n/a; fi
}
window_dummy=$(window_share dummy)
window_disk=$(window_share disk)
base_window=n/a
[ -n "$base" ] && base_window=$(window_share dummy "$base")

# The benchmarks (the window's present needs a display: under Xvfb).
xvfb-run -a "$build/bench/benchmarks" --benchmark_filter='GusMixing|ScreenImage|WindowFramePath|WindowPresent|RecordShow|PlayerTick|WholeShow' \
  --benchmark_format=json > bench.json 2>/dev/null || true

# Where the time goes.
profile() {  # profile NAME COMMAND...: the top symbols by self time
  local name=$1; shift
  perf record -q -o "$name.data" "$@" >/dev/null 2>&1 || true
  perf report -i "$name.data" --no-children --percent-limit 2 --stdio 2>/dev/null |
    awk '/^ +[0-9]/ {sym = $5; for (i = 6; i <= NF; i++) sym = sym " " $i; gsub(/\|/, "/", sym); printf "| %s | %s | %s |\n", $1, $3, sym}' | head -8
}
prof_headless=$(profile headless "$show" --headless)
prof_wav=$(profile wav "$show" --record p.wav)
prof_mp4=$(profile mp4 "$show" --record p.mp4)
prof_render=$(profile render "$mxm" render busy8.xm -o p8.wav)
# The song furthest behind its target: the lowest ratio to the peer.
slowest=$(python3 - "$work" <<'SLOW'
import statistics, sys
work = sys.argv[1]
def med(name): return statistics.median(float(l.split()[0]) for l in open(f"{work}/{name}") if l.strip())
worst = None
for line in open(f"{work}/songs.txt"):
    f = line.split()[0]; n = f.split("/")[-1]
    r = med(f"song_peer_{n}") / med(f"song_mxm_{n}")
    if worst is None or r < worst[0]: worst = (r, f)
print(worst[1] if worst else "")
SLOW
)
prof_slowest=""
[ -n "$slowest" ] && prof_slowest=$(profile slowest "$mxm" render "$slowest" -o ps.wav)
# FFmpeg's libraries carry no symbols here: the MP4's time by library.
prof_mp4_dso=$(perf report -i mp4.data --no-children --sort dso --percent-limit 1 --stdio 2>/dev/null |
  awk '/^ +[0-9]/ {printf "| %s | %s |\n", $1, $2}' | head -8)

# The profiles go by file: a symbol's braces (a lambda's) are not the template's.
for n in headless wav mp4 mp4_dso render slowest; do
  v="prof_$n"
  printf '%s\n' "${!v}" > "$work/prof_$n.md"
done

python3 - "$work" "$out" "$slowest" <<PY
import json, math, os, re, sys, statistics
work, out, slowest = sys.argv[1], sys.argv[2], sys.argv[3]
def prof(name): return open(f"{work}/prof_{name}.md").read().rstrip("\n")
song_runs = int("$song_runs")
def rows(name):
    # /usr/bin/time adds a line of its own for a non-zero exit (124 at --max-seconds).
    return [list(map(float, l.split())) for l in open(f"{work}/{name}") if l.strip() and not l.startswith("Command")]
def med(name, col=0):
    return statistics.median(r[col] for r in rows(name))
show_s, song_s = float("$show_s"), float("$song_s")
b = json.load(open(f"{work}/bench.json")) if open(f"{work}/bench.json").read().strip() else {"benchmarks": [], "context": {}}
bench = {x["name"]: x for x in b.get("benchmarks", [])}
def counter(name, key, scale=1.0, fmt="{:.0f}"):
    x = bench.get(name)
    return fmt.format(x[key] * scale) if x and key in x else "n/a"
def cpu_ms(name):
    x = bench.get(name)
    if not x: return "n/a"
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[x["time_unit"]]
    return f'{x["cpu_time"] * unit:.3f} ms'
ratio = med("openmpt") / med("render")
startup_runs = int("$startup_runs")
def startup(name): return [list(map(float, l.split())) for l in open(f"{work}/startup_{name}") if l.strip()]
def startup_med(name, col=0): return statistics.median(r[col] for r in startup(name))
floor_ms = startup_med("floor_static") * 1e3
def startup_row(label, name):
    if not os.path.exists(f"{work}/startup_{name}"): return None
    m, low, faults = startup_med(name) * 1e3, min(r[0] for r in startup(name)) * 1e3, startup_med(name, 3)
    return f"| {label} | {m:.2f} ms | {low:.2f} ms | {faults:.0f} | {m - floor_ms:+.2f} ms |"
startup_rows = "\n".join(r for r in (
    startup_row("\`/bin/true\` (the floor, dynamic)", "floor_true"),
    startup_row("a static C program that only returns (the floor)", "floor_static"),
    startup_row("\`slideshow --version\`", "slideshow_version"),
    startup_row("\`slideshow --help\`", "slideshow_help"),
    startup_row("\`slideshow --headless --max-seconds 0.001\`", "slideshow_start"),
    startup_row("\`mxm --version\`", "mxm_version"),
    startup_row("\`mxm --help\`", "mxm_help"),
    startup_row("\`mxm info busy.xm\`", "mxm_info"),
    startup_row("\`contact-sheet --version\`", "contact_sheet_version"),
    startup_row("\`slideshow-icon --version\`", "icon_version"),
    startup_row("\`slideshow --version\`, before (BASELINE)", "base_slideshow_version"),
    startup_row("\`slideshow --headless --max-seconds 0.001\`, before (BASELINE)", "base_slideshow_start"),
    startup_row("\`mxm --version\`, before (BASELINE)", "base_mxm_version"),
) if r)
import os
def base_row(label, name):
    if not os.path.exists(f"{work}/base_{name}"): return ""
    return f"| {label}, before (BASELINE) | {med('base_'+name):.3f} s | {med('base_'+name,1):.3f} s | {med('base_'+name,2):.3f} s | {show_s / med('base_'+name):.0f}x | |\n"
base_rows = base_row("\`slideshow --headless\`", "headless") + base_row("\`slideshow --record show.wav\`", "wav") + base_row("\`slideshow --record show.mp4\`", "mp4")
mixing = "\n".join(
    f'| {v} | {"16" if s else "8"}-bit | {"looping" if l else "once through"} | {counter(f"BM_GusMixing/voices:{v}/16bit:{s}/loop:{l}", "voice_frames_per_s", 1e-6)} |'
    for v in (1, 4, 14, 32) for s in (0, 1) for l in (1, 0))
def target(ok): return "met" if ok else "**not met**"
wav_x, hl_x, mp4_x = show_s / med("wav"), show_s / med("headless"), show_s / med("mp4")

# The songs, by channel count.
songs = []
for line in open(f"{work}/songs.txt"):
    f, seconds, channels, voices = line.split()
    n = f.split("/")[-1]
    ours, peer = med(f"song_mxm_{n}"), med(f"song_peer_{n}")
    before = med(f"song_base_{n}") if os.path.exists(f"{work}/song_base_{n}") else None
    songs.append((int(channels), n, float(seconds), int(voices), ours, peer, before))
songs.sort()
def song_row(s):
    channels, n, seconds, voices, ours, peer, before = s
    per_voice_us = ours / seconds / voices * 1e6
    b = (f" {before:.3f} s ({before / ours:.2f}x) |" if before else " (cannot play it) |") if any(x[6] for x in songs) else ""
    return f"| {n} | {channels} | {voices} | {seconds:.1f} s | {ours:.3f} s | {peer:.3f} s | {peer / ours:.2f}x | {per_voice_us:.1f} µs |{b}"
song_rows = "\n".join(song_row(s) for s in songs)
song_before_head = " before (BASELINE), and now against it |" if any(s[6] for s in songs) else ""
song_before_rule = "---|" if song_before_head else ""
ratios = [s[5] / s[4] for s in songs]
geo = math.exp(sum(math.log(r) for r in ratios) / len(ratios)) if ratios else 0
low = min(ratios) if ratios else 0
low_song = songs[ratios.index(low)][1] if ratios else ""
by_channels = {}
for s in songs: by_channels.setdefault(s[0], []).append(s[5] / s[4])
channel_rows = "\n".join(
    f"| {c} | {len(r)} | {math.exp(sum(math.log(x) for x in r) / len(r)):.2f}x | {min(r):.2f}x |" for c, r in sorted(by_channels.items()))
mix8 = bench.get("BM_GusMixing/voices:14/16bit:0/loop:1", {}).get("voice_frames_per_s", 0) / 1e6
ctx = b.get("context", {})
text = f"""# Performance

Written by \`scripts/bench.sh\` ({ctx.get("date", "")}, {ctx.get("num_cpus", "?")} CPUs at {ctx.get("mhz_per_cpu", "?")} MHz,
load average {ctx.get("load_avg", "?")}). Whole processes are timed like \`/usr/bin/time\` (wall clock, the child's user and system time), {len(rows("wav"))} runs
each (video {len(rows("mp4"))}), one run of every command in turn so that a noisy neighbour hits all alike;
the figures are medians of the wall time. Every output goes to a file that does not exist yet
(replacing one adds the file system's flush of the new file on ext4). The show runs {show_s:.2f} s from power-on to
its program's exit, and that is the length of its recordings and of every "x real time" below (the song
itself is 94 s; the program ends the show before the song's end); the busy XM
(\`make-bench-song\`, 8 channels, every channel playing with effects) is {song_s:.2f} s.

## Whole processes

| run | wall (median) | user | system | speed | target |
|---|---|---|---|---|---|
| \`slideshow --headless\` | {med("headless"):.3f} s | {med("headless",1):.3f} s | {med("headless",2):.3f} s | {hl_x:.0f}x real time | 8000x: {target(hl_x >= 8000)} |
| \`slideshow --record show.wav\` | {med("wav"):.3f} s | {med("wav",1):.3f} s | {med("wav",2):.3f} s | {wav_x:.0f}x | 6000x: {target(wav_x >= 6000)} |
| \`slideshow --record show.flac\` | {med("flac"):.3f} s | {med("flac",1):.3f} s | {med("flac",2):.3f} s | {show_s / med("flac"):.0f}x | |
| \`slideshow --timeline show.png\` | {med("timeline"):.3f} s | {med("timeline",1):.3f} s | {med("timeline",2):.3f} s | {show_s / med("timeline"):.0f}x | |
| \`slideshow --record show.mp4\` | {med("mp4"):.3f} s | {med("mp4",1):.3f} s | {med("mp4",2):.3f} s | {mp4_x:.0f}x | 120x: {target(mp4_x >= 120)} |
| \`slideshow --record show.mkv\` | {med("mkv"):.3f} s | {med("mkv",1):.3f} s | {med("mkv",2):.3f} s | {show_s / med("mkv"):.0f}x | |
| start-up, core only (\`--headless --max-seconds 0.001\`) | {med("startup"):.3f} s | {med("startup",1):.3f} s | {med("startup",2):.3f} s | | |
| start-up with the media module (\`--record x.mp4 --max-seconds 0.001\`) | {med("startup_media"):.3f} s | {med("startup_media",1):.3f} s | {med("startup_media",2):.3f} s | | |
| \`mxm render busy.xm\` | {med("render"):.3f} s | {med("render",1):.3f} s | {med("render",2):.3f} s | {song_s / med("render"):.0f}x | |
| \`openmpt123 --render --filter 2 --samplerate 44100 --no-float busy.xm\` (linear interpolation, 16-bit at 44100 Hz as ours) | {med("openmpt"):.3f} s | {med("openmpt",1):.3f} s | {med("openmpt",2):.3f} s | | |
| mxm render against openmpt123, busy.xm | | | | {ratio:.2f}x as fast | |
| mxm render against openmpt123, {len(songs)} songs of 4 to 32 channels (below) | | | | geometric mean {geo:.2f}x, lowest {low:.2f}x ({low_song}) | 3x: {target(geo >= 3)}; none below 2x: {target(low >= 2)} |
{base_rows}
The window (\`slideshow\` under \`xvfb-run -a\`, user plus system time of the process from its
/proc stat, between 5 s and 25 s after start, so start-up is left out): **$window_dummy%** of one core
with \`SDL_AUDIODRIVER=dummy\`, **$window_disk%** with \`SDL_AUDIODRIVER=disk\` (target under 2%; the BASELINE build with the dummy driver: $base_window%).

## Start-up

Every executable a user runs, asked \`--version\` and \`--help\`, and the PC's creation
(\`slideshow --headless --max-seconds 0.001\`: start-up, the PC made and the program started), beside the floor of a
process on this machine: \`/bin/true\` (linked dynamically, as ours are) and a C program that only returns,
linked statically. {startup_runs} runs of each, one of every command in turn; medians and the fastest run of the wall
time, and the page faults (minor) of a run.

| command | median | fastest | page faults | above the static floor |
|---|---|---|---|---|
{startup_rows}

How start-up is built: \`slideshow\`, \`mxm\`, \`contact-sheet\` and \`slideshow-icon\` link the C++ runtime,
libpng and zlib in, so the loader maps and relocates only the C library (libc and libm); their own relocations
are packed (DT_RELR). The C library stays shared because \`slideshow\` and \`mxm\` load their front-end modules
(SDL, FFmpeg, libsndfile) with dlopen, which a statically linked glibc program cannot do safely.
\`--version\` alone is answered from \`.preinit_array\`, before the C++ runtime's static initialisation,
and \`--help\` alone before the command line's parser is built (its own answer builds every option and
throws); the card's megabyte of DRAM comes from fresh zero pages, so a PC's creation touches only the pages
the program writes. What is left above the floor: for \`--version\`, the dynamic loader mapping and
relocating libc and libm; for \`--help\` and every run, also the static initialisation of the C++ streams
and locale, of the parser's shared validators and the embedded song's copy, and building the parser.

## Songs: mxm render against openmpt123

Every song of the peer comparison's packages that \`mxm render\` plays (XM and MOD; S3M and IT
as the readers take them) and busy XMs of 20 to 32 channels from \`make-bench-song\`, each
rendered by \`mxm render SONG -o OUT.wav\` and by \`openmpt123 --render --filter 2 --samplerate 44100
--no-float --subsong 0\` (linear interpolation, 16-bit at 44100 Hz, the first subsong, as ours),
{song_runs} runs each, one of every song and player in turn; medians of the wall time. The card mixes
max(14, channels) voices; "per voice" is the render's time per second of sound per voice mixed.

| song | channels | voices | sound | mxm render | openmpt123 | ratio | per second per voice |{song_before_head}
|---|---|---|---|---|---|---|---|{song_before_rule}
{song_rows}

By channel count:

| channels | songs | geometric mean | lowest |
|---|---|---|---|
{channel_rows}

## Benchmarks (Google Benchmark, \`build/bench/benchmarks\`)

| benchmark | figure |
|---|---|
| screen image, unchanged screen (the comparison only) | {cpu_ms("BM_ScreenImage/changed:0")} a retrace |
| screen image, changed screen (comparison and RGB) | {cpu_ms("BM_ScreenImage/changed:1")} a retrace |
| window frame path without the display, unchanged / changed | {cpu_ms("BM_WindowFramePathNoDisplay/changed:0")} / {cpu_ms("BM_WindowFramePathNoDisplay/changed:1")} |
| window frame path, a changed screen presented (SDL renderer, Xvfb), main thread | {cpu_ms("BM_WindowPresent/iterations:300")} |
| whole show in process, headless / with the card's sound collected | {counter("BM_WholeShowHeadless", "speed_x")}x / {counter("BM_WholeShowWithAudio", "speed_x")}x real time |
| recorder, WAV / FLAC / MP4 / MKV over the whole show, in process | {counter("BM_RecordShow/wav/iterations:5", "speed_x")}x / {counter("BM_RecordShow/flac/iterations:3", "speed_x")}x / {counter("BM_RecordShow/mp4/iterations:1", "speed_x")}x / {counter("BM_RecordShow/mkv/iterations:1", "speed_x")}x real time |
| \`player_tick\` and what it drives, embedded song | {counter("BM_PlayerTickEmbeddedSong", "ticks_per_s")} ticks/s |
| \`player_tick\` and what it drives, busy 32-channel XM | {counter("BM_PlayerTickBusy32Channels", "ticks_per_s")} ticks/s |

The card's mixing, million voice-frames a second (all voices moving at a fixed volume, the
card at max(14, voices) active voices; target 500 for 8-bit looping voices: {target(mix8 >= 500)} at 14 voices):

| voices | data | loop | M voice-frames/s |
|---|---|---|---|
{mixing}

## Where the time goes (perf, self time, symbols over 2%)

\`slideshow --headless\`:

| share | object | symbol |
|---|---|---|
{prof("headless")}

\`slideshow --record show.wav\`:

| share | object | symbol |
|---|---|---|
{prof("wav")}

\`slideshow --record show.mp4\`:

| share | object | symbol |
|---|---|---|
{prof("mp4")}

By library:

| share | object |
|---|---|
{prof("mp4_dso")}

\`mxm render busy.xm\`:

| share | object | symbol |
|---|---|---|
{prof("render")}

\`mxm render {slowest.split("/")[-1]}\`, the song with the lowest ratio to the peer:

| share | object | symbol |
|---|---|---|
{prof("slowest")}

## What bounds each figure

- Headless: the program's own work on the PC (the player's ticks, the GF1 register writes, the
  card stepping its voices without mixing, PCX decoding) and the process start, about a
  millisecond: the executable links only the C library (libstdc++, libpng and zlib are linked
  in; no SDL, FFmpeg or libsndfile), so the loader maps and relocates little.
- WAV: the emulated program's own port traffic (as headless; a port access that changes
  nothing heard costs a few dozen instructions and no mixing), and beside it, on a thread of
  its own, the card's mixing (the PC steps the voices and writes down what to mix in a ring of
  records of 4 to 36 bytes, a voice's state only where the thread's own mixing did not leave it
  so; the thread spins while it waits where the machine has four processors or more, so it
  follows the PC closely and the run's end waits little for it; runs between the frames where a
  position or a ramp meets a bound, sixteen frames at a time on AVX-512, eight on AVX2), with
  the kernel's side of writing 15 MB on a third; the screen image is never built and no library
  is loaded for it. What each thread writes lies on cache lines of its own: a store to a line
  the other side has just read costs a miss. On a loaded machine the mixing thread, not the PC,
  can be the slower side.
- MP4: the sound is encoded by FFmpeg's native AAC encoder (the fast coder) in chunks of 128
  frames (about 3 s) on up to six threads, so it is no longer the critical path; what is left
  is x264 (the frames that changed, a frame per screen change and one a second, on its four
  frame threads; its settings fix the pictures, which stay those of earlier builds to the bit),
  loading the media module's libraries, and the machine's other load, since the run now uses
  several cores at once.
- MKV: lossless VP9 (libvpx at its fastest) on the frames that changed: a keyframe costs some
  tens of milliseconds, several times lossless RGB H.264's, which browsers showed in the wrong
  colours.
- The window: SDL's event wait and the audio device's period; the renderer runs only on a
  screen change, expose or resize.
- mxm render: the player's ticks and the port traffic on the PC's thread (for a short song
  with large samples, the upload through the card's ports, two accesses a byte, and the
  import); beside it the card's mixing at max(14, channels) voices (exact to the chip: integer
  interpolation, log-volume gain and pan per voice and frame, eight or sixteen frames at a time), and on a
  third thread the rate conversion above 14 voices (a polyphase filter of 32 taps in the
  executable, two frames at a time on AVX2, the same samples as libswresample) and the
  writing. The same output to the bit as one thread, at about a third more CPU time in all
  (the hand-overs between the threads).

Every figure here is of the default build, whose \`slideshow\` and \`mxm\` are compiled with a
profile of their own training runs, made at build time (\`SLIDESHOW_PGO\`, \`cmake/pgo.cmake\`: the
show headless and recorded to WAV, busy XMs of 8 and 32 channels rendered), so that the
emulation's branches, inlining and code layout follow the paths it measured. Against the same
commit built with \`-DSLIDESHOW_PGO=OFF\`, in paired runs, that takes about 12% off a headless
run, 11% off the WAV and 8% off a song's render (the geometric mean over the songs above; the
mixing thread's hand-overs make a single song's time vary by a fifth from run to run), with
the same output to the byte.
"""
# Sections written by others (headed "## " and not among this script's) stay, after these.
ours_heads = set(re.findall(r"^## .*$", text, re.M))
kept = ""
if os.path.exists(out):
    old = open(out).read()
    for part in re.split(r"(?m)^(?=## )", old):
        head = part.splitlines()[0] if part.startswith("## ") else None
        if head and head not in ours_heads: kept += "\n" + part.rstrip() + "\n"
open(out, "w").write(text.rstrip() + "\n" + kept)
PY
echo "wrote $out"
