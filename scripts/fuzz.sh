#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang and runs each for a fixed
# time: scripts/fuzz.sh [SECONDS] [TARGET...] (default 15 seconds each, all
# targets). New inputs go to build-fuzz/corpus/TARGET, seeded from
# fuzz/corpus/TARGET (the seeds in the tree are never written); a finding is
# saved in build-fuzz/findings/ and fails the run. Prints each target's
# number of executions.
set -e
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-15}
[ $# -gt 0 ] && shift
TARGETS=${*:-"fuzz_settings fuzz_merge fuzz_reader fuzz_scene fuzz_skeleton fuzz_batch"}

cmake -S fuzz -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"${JOBS:-2}" --target $TARGETS
mkdir -p build-fuzz/findings
status=0
for target in $TARGETS; do
  seeds=fuzz/corpus/${target#fuzz_}
  corpus=build-fuzz/corpus/${target#fuzz_}
  mkdir -p "$corpus"
  log=build-fuzz/$target.log
  if ./build-fuzz/"$target" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
      -artifact_prefix=build-fuzz/findings/"$target"- "$corpus" "$seeds" >"$log" 2>&1; then
    echo "$target: $(grep -o 'number_of_executed_units: [0-9]*' "$log" | cut -d' ' -f2) executions in ${SECONDS_EACH} s, no finding"
  else
    echo "$target: FINDING (see $log and build-fuzz/findings/)"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
