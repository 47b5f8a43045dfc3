#!/usr/bin/env bash
# Compiles every target's sources as a single unity batch, syntax only, so that
# a name two source files of one target both define at file scope (the same
# helper in two anonymous namespaces, a `using namespace` at file scope, a
# macro left defined) shows up now, and not later when files move between
# batches. The ordinary build batches a few files at a time and only notices
# the collisions within a batch. Takes a few minutes; pass -j N to run N
# compilers at once (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=2
if [[ ${1:-} == -j ]]; then JOBS=$2; elif [[ ${1:-} == -j* ]]; then JOBS=${1#-j}; fi
TREE=build/unity-check

# No sanitizer, no optimisation, no objects: the compiler stops after the
# front end. Generated sources (moc, rcc) do not wait for the libraries a
# target links, which this tree never makes.
cmake -S . -B "$TREE" -G Ninja -DCMAKE_BUILD_TYPE= -DQUORIX_SANITIZE= \
  -DQUORIX_BUILD_BENCH=OFF -DQUORIX_BUILD_FUZZ=OFF \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 -DCMAKE_AUTOGEN_ORIGIN_DEPENDS=OFF \
  -DCMAKE_C_FLAGS=-fsyntax-only -DCMAKE_CXX_FLAGS=-fsyntax-only >/dev/null

mapfile -t objects < <(ninja -C "$TREE" -t targets all | sed -n 's|^\([^:]*/Unity/unity_[^:]*\.o\): .*|\1|p')
if ((${#objects[@]} == 0)); then
  echo "check-unity: no unity batches found in $TREE" >&2
  exit 1
fi
# -k 0: report every failing target, not just the first.
if ! ninja -C "$TREE" -k 0 -j "$JOBS" "${objects[@]}"; then
  echo "check-unity: two source files of one target define the same name (see above):" >&2
  echo "  rename one, or move the helper into a header both include (ARCHITECTURE.md, Unity builds)" >&2
  exit 1
fi
echo "check-unity: ${#objects[@]} batches compile together"
