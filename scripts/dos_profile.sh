#!/usr/bin/env bash
# The DOS program's cost: builds the measuring SHOWPROF.EXE, runs it in
# DOSBox at each CPU speed given (DOSBox cycles, about instructions per ms),
# with the card and without ULTRASND at once, and prints its reports
# (microseconds per picture phase and per timer interrupt).
# Usage: scripts/dos_profile.sh [CYCLES...]   (default 3000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/setup_dos.sh"
exe=$root/build-dos/SHOWPROF.EXE
work=$root/build-dos/profile
dos_build "$exe" --profile >/dev/null
speeds=("$@")
((${#speeds[@]})) || speeds=(3000)
for cycles in "${speeds[@]}"; do
  DOS_CYCLES=$cycles "$root/tests/dos/run_dosbox.sh" "$exe" "$work/$cycles-card" 240,3,3,5,5 &
  DOS_CYCLES=$cycles "$root/tests/dos/run_dosbox.sh" "$exe" "$work/$cycles-nocard" "" &
  wait
  for run in card nocard; do
    echo "== cycles=fixed $cycles, $( [ $run = card ] && echo "with the card" || echo "without ULTRASND")"
    tr -d '\r' <"$work/$cycles-$run/c/PROFILE.TXT" 2>/dev/null || echo "no report (see $work/$cycles-$run)"
  done
done
