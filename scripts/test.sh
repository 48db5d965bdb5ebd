#!/bin/sh
# Builds twice (normal and AddressSanitizer/UBSan) and runs every test in
# both builds. Window tests run under a virtual X server with a window
# manager, one at a time. Both builds are configured with the tests on,
# whatever an earlier configure (the example script's, say) left in the
# cache, and a suite that finds no tests fails.
set -e
cd "$(dirname "$0")/.."
JOBS=${JOBS:-2}

# A failing suite does not stop the others: every test runs, and the
# script fails at the end if any suite failed.
failed=0
run_suite() {
  dir=$1
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$JOBS" -LE window) || failed=1
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ../scripts/with-wm.sh \
      ctest --output-on-failure --no-tests=error -j1 -L window) || failed=1
}

# The direction of the includes first: a back-include fails before any build.
python3 scripts/check-includes.py || failed=1

# A compiler cache, where there is one, shared by every clone of the
# repository on this machine (paths are taken relative to the clone).
LAUNCH=
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
  LAUNCH="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi

# shellcheck disable=SC2086
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_TESTS=ON $LAUNCH >/dev/null
cmake --build build -j"$JOBS"
run_suite build

# shellcheck disable=SC2086
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHALVEX_SANITIZE=ON -DHALVEX_TESTS=ON -DHALVEX_BENCHMARKS=OFF $LAUNCH >/dev/null
cmake --build build-asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan

if [ "$failed" -ne 0 ]; then
  echo "test.sh: some tests failed (see above)" >&2
  exit 1
fi
