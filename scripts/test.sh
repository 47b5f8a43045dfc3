#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   build/asan  all tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   build/opt   the conference window's area in an optimised tree (Release)
#   build/tsan  the threaded areas under ThreadSanitizer
#   build/fuzz  every fuzz target for 30 s over its corpus (scripts/fuzz.sh)
# First it checks that the application's folders include one way and that the
# program reaches every function of app/ that scripts/check-reached.list does
# not name.
# Extra arguments go to ctest (e.g. -L core.crypto).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

JOBS=${QUORIX_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/quorix-ccache}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
export QT_QPA_PLATFORM=offscreen

status=0

# The application's folders include one way (ARCHITECTURE.md, "Application layers").
scripts/check-layers.sh || status=1
# Every out-of-line function of app/ is reached by the program or named with
# its reason in scripts/check-reached.list (the program alone, in build/reached).
QUORIX_JOBS=$JOBS scripts/check-reached.sh || status=1

# No benchmarks in the sanitizer trees: no test runs them, and scripts/bench.sh
# builds them in an optimised tree of its own.
# Every tree compiles in unity batches (CMAKE_UNITY_BUILD, on by default in
# CMakeLists.txt): a fraction of the compile work of file-by-file builds.
# Debug information in the sanitizer trees is line tables only (-g1): enough
# for file:line in every sanitizer report and stack trace, and a fraction of
# the compile and link work of full debug information.
# The test programs' own code (assertions, fixtures in headers) is compiled
# without optimisation: a quarter less compile work for what spends its time
# in the code under test, which keeps -O1.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DQUORIX_SANITIZE=address \
  -DQUORIX_TEST_CODE_FLAGS=-O0 -DQUORIX_BUILD_BENCH=OFF
cmake --build build/asan -j "$JOBS"
# Many tests spend part of their time waiting for another process (a client,
# a display server, the relay): one test more than there are cores keeps the
# processors busy.
(cd build/asan && ctest --output-on-failure -j "$((JOBS + 1))" "$@") || status=1

# One area in an optimised tree without sanitizers, as a user's build is
# made: the conference window's geometry (feature-window placement, the tile
# grids, popups), where an optimiser that keeps a value in wider precision
# once moved a window by a fraction of a pixel. The ThreadSanitizer tree
# below is optimised too, for the threaded areas. No demo room here: the
# area's test of the running program needs it and stays with build/asan.
cmake -S . -B build/opt -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIX_BUILD_BENCH=OFF -DQUORIX_BUILD_TOOLS=OFF
cmake --build build/opt -j "$JOBS" --target test_app_conference
(cd build/opt && ctest --output-on-failure -j "$((JOBS + 1))" -L '^app\.conference$' "$@") || status=1

# The ThreadSanitizer tree makes only the threaded areas' tests and the programs
# they start: no benchmarks, and no demo room (its tests need the whole
# application, which this tree does not build).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_SANITIZE=thread \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DQUORIX_BUILD_APP=ON -DQUORIX_BUILD_BENCH=OFF -DQUORIX_BUILD_TOOLS=OFF
cmake --build build/tsan -j "$JOBS"
# ThreadSanitizer in this toolchain cannot cope with the kernel's largest
# address-space randomisation; run the suite with randomisation off.
(cd build/tsan && setarch "$(uname -m)" -R ctest --output-on-failure -j "$JOBS" "$@") || status=1

# Every fuzz target (build/fuzz, clang) for a short time over its corpus, in
# parallel; any crash, leak, sanitizer report or time-out fails the run.
# scripts/fuzz.sh runs them longer.
QUORIX_JOBS=$JOBS scripts/fuzz.sh -t "${QUORIX_FUZZ_SECONDS:-30}" -p "$JOBS" || status=1

exit $status
