#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   build/asan     all tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   build/opt      the conference window's area in an optimised tree (Release)
#   build/tsan     the threaded areas under ThreadSanitizer
#   build/fuzz     every fuzz target for 30 s over its corpus (scripts/fuzz.sh)
#   build/reached  the program alone: it must reach every function of app/
#                  that scripts/check-reached.list does not name
# and checks that the application's folders include one way.
# Extra arguments go to ctest (e.g. -L core.crypto).
#
# Order, for a machine with few processors: the AddressSanitizer tree is built
# first, alone. While its tests run, the other trees are built at the lowest
# scheduling priority: many tests spend much of their time waiting for
# another process (a client, a display server, the relay), and the builds take
# the processors only while the tests leave them idle. Each later step then
# waits for its own tree. Every step prints how long it took and the
# processor time its processes used ("test.sh: <step> took ..."), and the run
# ends with all of them.
# The logs of the background builds are in build/test-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

run_started=$SECONDS
scripts/install-deps.sh

JOBS=${QUORIX_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/quorix-ccache}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
export QT_QPA_PLATFORM=offscreen
# The tests start the displays they need. A display inherited from the shell
# (an ssh session's, with no session bus) has libdbus start a bus through it,
# and the leak checker reports what that leaves in every program that opens D-Bus.
unset DISPLAY WAYLAND_DISPLAY

LOGS=build/test-logs
rm -rf "$LOGS"
mkdir -p "$LOGS"
status=0
summary=()

# "3 min 07 s" for a number of seconds.
duration() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
# Sets CPU to the processor seconds (user and system) of this shell's ended
# child processes (`times` in this shell itself: a subshell counts its own).
child_cpu() {
  local file=$LOGS/times.$BASHPID
  times >"$file"
  CPU=$(awk 'NR == 2 {
    for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] }
    printf "%d\n", s }' "$file")
}
# Notes and prints how long a step took: took NAME SECONDS CPU-SECONDS [NOTE].
took() {
  local line
  line="$1 took $(duration "$2")${3:+ (processor time $(duration "$3"))}${4:+ $4}"
  summary+=("$line")
  echo "test.sh: $line"
}
# Runs a step in the foreground: step NAME COMMAND...; its status is returned.
step() {
  local name=$1 t0=$SECONDS c0 rc=0 CPU
  child_cpu
  c0=$CPU
  shift
  "$@" || rc=$?
  child_cpu
  took "$name" $((SECONDS - t0)) $((CPU - c0))
  return $rc
}
# Runs a step of the background chain: its output goes to $LOGS/<file>.log,
# and "<status> <seconds> <processor seconds>" to $LOGS/<file>.done when it ends.
background_step() {
  local file=$1 t0=$SECONDS c0 rc=0 CPU
  child_cpu
  c0=$CPU
  shift
  "$@" >"$LOGS/$file.log" 2>&1 || rc=$?
  child_cpu
  echo "$rc $((SECONDS - t0)) $((CPU - c0))" >"$LOGS/$file.ended"
  mv "$LOGS/$file.ended" "$LOGS/$file.done"
}
# Waits for a background step and prints its time; on failure, the end of
# its log (all of it with --all). Returns the step's status.
wait_for() {
  local name=$1 file=$2 show=${3:-} t0=$SECONDS rc secs
  while [ ! -f "$LOGS/$file.done" ] && kill -0 "$background" 2>/dev/null; do sleep 2; done
  if [ ! -f "$LOGS/$file.done" ]; then
    echo "test.sh: the background builds ended before $name did"
    return 1
  fi
  read -r rc secs cpu <"$LOGS/$file.done"
  took "$name" "$secs" "$cpu" "(in the background; waited $(duration $((SECONDS - t0))) for it)"
  if [ "$show" = --all ]; then
    cat "$LOGS/$file.log"
  elif [ "$rc" != 0 ]; then
    echo "test.sh: $name failed; the end of $LOGS/$file.log:"
    tail -n 100 "$LOGS/$file.log"
  fi
  return "$rc"
}

child_cpu
took "package check" $((SECONDS - run_started)) "$CPU"

# The application's folders include one way (ARCHITECTURE.md, "Application layers").
step "layer check" scripts/check-layers.sh || status=1

# No benchmarks in the sanitizer trees: no test runs them, and scripts/bench.sh
# builds them in an optimised tree of its own.
# Every tree compiles in unity batches (CMAKE_UNITY_BUILD, on by default in
# CMakeLists.txt): a fraction of the compile work of file-by-file builds.
# Debug information in the sanitizer trees is line tables only (-g1): enough
# for file:line in every sanitizer report and stack trace, and a fraction of
# the compile and link work of full debug information.
# In every tree the test programs' own code (assertions, fixtures in headers)
# is compiled without optimisation: a quarter less compile work for what
# spends its time in the code under test, which keeps the tree's
# optimisation.
# The AddressSanitizer tree is compiled with clang (installed for the fuzz
# targets): its test programs compile in little more than half of GCC's time,
# the application in four fifths; the optimised, ThreadSanitizer and
# reached-check trees stay with GCC, the compiler of a user's build.
build_asan() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DQUORIX_SANITIZE=address \
    -DQUORIX_TEST_CODE_FLAGS=-O0 -DQUORIX_BUILD_BENCH=OFF &&
    cmake --build build/asan -j "$JOBS"
}

# One area in an optimised tree without sanitizers, as a user's build is
# made: the conference window's geometry (feature-window placement, the tile
# grids, popups), where an optimiser that keeps a value in wider precision
# once moved a window by a fraction of a pixel. The ThreadSanitizer tree
# below is optimised too, for the threaded areas. No demo room here: the
# area's test of the running program needs it and stays with build/asan.
build_opt() {
  cmake -S . -B build/opt -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIX_BUILD_BENCH=OFF -DQUORIX_BUILD_TOOLS=OFF \
    -DQUORIX_TEST_CODE_FLAGS=-O0 &&
    cmake --build build/opt -j "$JOBS" --target test_app_conference
}

# The ThreadSanitizer tree makes only the threaded areas' tests and the programs
# they start: no benchmarks, and no demo room (its tests need the whole
# application, which this tree does not build).
build_tsan() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_SANITIZE=thread \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DQUORIX_BUILD_APP=ON -DQUORIX_BUILD_BENCH=OFF -DQUORIX_BUILD_TOOLS=OFF -DQUORIX_TEST_CODE_FLAGS=-O0 &&
    cmake --build build/tsan -j "$JOBS"
}

step "AddressSanitizer tree build" build_asan || status=1

# The other trees, one after the other, at the lowest priority, while the
# AddressSanitizer tree's tests run.
(
  renice -n 19 -p "$BASHPID" >/dev/null || true
  background_step opt-build build_opt
  background_step tsan-build build_tsan
  # Every fuzz target (build/fuzz, clang).
  background_step fuzz-build env QUORIX_JOBS="$JOBS" scripts/fuzz.sh --build-only
  # Every out-of-line function of app/ is reached by the program or named with
  # its reason in scripts/check-reached.list (the program alone, in build/reached).
  background_step reached-check env QUORIX_JOBS="$JOBS" scripts/check-reached.sh
) &
background=$!

# Many tests spend part of their time waiting for another process (a client,
# a display server, the relay): one test more than there are cores keeps the
# processors busy.
asan_tests() { (cd build/asan && ctest --output-on-failure -j "$((JOBS + 1))" "$@") 2>&1 | tee "$LOGS/asan-tests.log"; }
step "AddressSanitizer tests" asan_tests "$@" || status=1

opt_tests() {
  (cd build/opt && ctest --output-on-failure -j "$((JOBS + 1))" -L '^app\.conference$' "$@") 2>&1 | tee "$LOGS/opt-tests.log"
}
if wait_for "optimised tree build" opt-build; then
  step "optimised tree tests" opt_tests "$@" || status=1
else
  status=1
fi

# ThreadSanitizer in this toolchain cannot cope with the kernel's largest
# address-space randomisation; run the suite with randomisation off.
tsan_tests() {
  (cd build/tsan && setarch "$(uname -m)" -R ctest --output-on-failure -j "$JOBS" "$@") 2>&1 | tee "$LOGS/tsan-tests.log"
}
if wait_for "ThreadSanitizer tree build" tsan-build; then
  step "ThreadSanitizer tests" tsan_tests "$@" || status=1
else
  status=1
fi

# Every fuzz target for a short time over its corpus, as many at once as there
# are processors; any crash, leak, sanitizer report or time-out fails the run.
# scripts/fuzz.sh runs them longer.
if wait_for "fuzz targets build" fuzz-build; then
  step "fuzz targets run" env QUORIX_JOBS="$JOBS" scripts/fuzz.sh --no-build -t "${QUORIX_FUZZ_SECONDS:-30}" -p "$JOBS" ||
    status=1
else
  status=1
fi

wait_for "reached check" reached-check --all || status=1
wait

# Why tests failed, in a few lines each, where a reader of the end of the
# output sees it: the failed assertions and sanitizer reports of the logs
# above, which a long log may push out of view.
for log in "$LOGS"/asan-tests.log "$LOGS"/opt-tests.log "$LOGS"/tsan-tests.log; do
  [ -f "$log" ] || continue
  failed=$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*' "$log" | sed -E 's/.*: ([^ ]+) \.+.*\*\*\*([A-Za-z ]+[A-Za-z]).*/\1 (\2)/' || true)
  [ -n "$failed" ] || continue
  echo "test.sh: failed in $(basename "$log" .log):"
  echo "$failed" | sed 's/^/  /'
  grep -E -A 6 ': Failure$|^==[0-9]+==ERROR|runtime error:|^WARNING: ThreadSanitizer|has not ended|^\[  FAILED  \] .*\([0-9]+ ms\)$' "$log" |
    grep -v -E 'This plugin does not support|XDG_RUNTIME_DIR not set|^_XSERVTrans|^\[( RUN  |  FAILED|  PASSED|-----|=====)' |
    head -n 150 || true
done

echo "test.sh: the steps' times (on $JOBS processors; a step's processor time counts its ended processes):"
printf '  %s\n' "${summary[@]}"
echo "  the whole run took $(duration $((SECONDS - run_started)))"
exit $status
