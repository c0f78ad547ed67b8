#!/usr/bin/env bash
# Runs every fuzzer at once for SECONDS on its committed corpus.
#   fuzz/run.sh SECONDS [BUILD_DIR] [--merge]
# BUILD_DIR holds the built fuzzers (default build-fuzz). New inputs go to a
# scratch corpus in BUILD_DIR/fuzz-work; --merge then adds those that reach
# new coverage to fuzz/corpus/. Logs and any crash land in BUILD_DIR/fuzz-work.
# Exit status 1 when a fuzzer found a crash or went past 512 MB: no input
# of a few hundred KB has a right to more, so an amplification fails too.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:?usage: fuzz/run.sh SECONDS [BUILD_DIR] [--merge]}
build=${2:-$here/../build-fuzz}
merge=${3:-}
work=$build/fuzz-work
fuzzers=(module_fuzzer module_struct_fuzzer gus_port_fuzzer pcx_fuzzer options_fuzzer xm_import_fuzzer
         mod_import_fuzzer s3m_import_fuzzer it_import_fuzzer)
# The longest input each fuzzer tries: the readers get room for files whose
# headers overlap by the thousand and for samples of some size; the rest
# keep libFuzzer's choice (0: from the corpus, 4096 when it is empty).
max_len() {
  case $1 in
    xm_import_fuzzer|mod_import_fuzzer|s3m_import_fuzzer|it_import_fuzzer) echo 262144 ;;
    module_fuzzer|pcx_fuzzer) echo 131072 ;;
    *) echo 0 ;;
  esac
}
mkdir -p "$work"
pids=()
for name in "${fuzzers[@]}"; do
  mkdir -p "$work/$name" "$here/corpus/$name"
  # The option parser prints its help and errors: keep them out of the log.
  mask=1; [ "$name" = options_fuzzer ] && mask=3
  "$build/fuzz/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=512 -max_len="$(max_len "$name")" \
    -close_fd_mask=$mask \
    -print_final_stats=1 -artifact_prefix="$work/$name-" "$work/$name" "$here/corpus/$name" \
    >"$work/$name.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!fuzzers[@]}"; do
  name=${fuzzers[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=CRASH; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$')
  last=$(grep -E '^#[0-9]+' "$work/$name.log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')
  printf '%-22s %-5s %10s runs  %s\n' "$name" "$result" "${runs:-?}" "${last:-}"
  [ $result = CRASH ] && grep -m1 -A12 'ERROR\|deadly signal\|Test unit written' "$work/$name.log"
done
if [ "$merge" = --merge ]; then
  for name in "${fuzzers[@]}"; do
    "$build/fuzz/$name" -merge=1 -close_fd_mask=3 "$here/corpus/$name" "$work/$name" >/dev/null 2>&1
  done
fi
exit $status
