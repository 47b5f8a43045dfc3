#!/usr/bin/env bash
# Fails when the program leaves a function of app/ unreached that
# scripts/check-reached.list does not name with its reason, or when the list
# names one that the program now reaches (or that is gone).
#
# It builds the program `quorix` alone in a tree of its own (build/reached,
# without optimisation, every function and every global in a section of its
# own, every object of quorix_app linked) and lets the linker drop the
# sections nothing reaches from main (-Wl,--gc-sections) and name them
# (-Wl,--print-gc-sections).
# Globals in sections of their own matter for Qt's classes: a class's
# meta-object data (a global) points at its functions, and in one section with
# the object's other globals it would keep a class that nothing constructs. Of
# those it keeps the functions that sources of app/ define out of line
# (global or file-local text symbols of quorix_app's objects): functions
# defined in headers and template instances are weak and never emitted
# unless used, the meta-object code and resources Qt generates are skipped,
# a lambda, a local class and a thunk count with the function that holds
# them, and file-local functions of the system's and Qt's headers (std::,
# Qt::, QtPrivate::, names starting with __) are skipped. Functions are named
# without their parameters: the overloads of a name share one entry.
#
#   scripts/check-reached.sh            check
#   scripts/check-reached.sh --update   rewrite the list: reasons kept, entries
#                                       no longer dropped removed, new ones
#                                       marked UNJUSTIFIED (to be given a reason)
# QUORIX_JOBS sets the build's jobs; QUORIX_REACHED_TREE the tree.
set -euo pipefail
export LC_ALL=C  # one order of the list everywhere
cd "$(dirname "$0")/.."

LIST=scripts/check-reached.list
TREE=${QUORIX_REACHED_TREE:-build/reached}
update=0
case "${1:-}" in
  --update) update=1 ;;
  "") ;;
  *) echo "usage: $0 [--update]" >&2; exit 2 ;;
esac
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/quorix-ccache}
JOBS=${QUORIX_JOBS:-$(nproc)}

mkdir -p "$TREE"
log="$TREE/check-reached"
# lld when it is there (install-deps.sh installs it): it names the same
# dropped functions as the BFD linker and links the program ten times faster.
linker=""
command -v ld.lld >/dev/null && linker="-fuse-ld=lld "
cmake -S . -B "$TREE" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="-O0 -ffunction-sections -fdata-sections" -DCMAKE_C_FLAGS="-O0 -ffunction-sections -fdata-sections" \
  -DCMAKE_EXE_LINKER_FLAGS="${linker}-Wl,--gc-sections -Wl,--print-gc-sections" -DQUORIX_LINK_WHOLE_APP=ON \
  -DQUORIX_BUILD_TESTS=OFF -DQUORIX_BUILD_TOOLS=OFF -DQUORIX_BUILD_BENCH=OFF >"$log.cmake.log" 2>&1 ||
  { cat "$log.cmake.log" >&2; exit 1; }
cmake --build "$TREE" -j "$JOBS" --target quorix_app >"$log.build.log" 2>&1 ||
  { cat "$log.build.log" >&2; exit 1; }
# The linker names the dropped sections only while it links: link afresh.
rm -f "$TREE/app/quorix"
cmake --build "$TREE" --target quorix >"$log.link.log" 2>&1 || { cat "$log.link.log" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "object symbol" of every dropped function section of quorix_app (the BFD
# linker's and lld's wording).
sed -nE \
  -e "s/.*removing unused section '\.text\.(unlikely\.|hot\.|startup\.)?([^']+)' in file '[^']*libquorix_app\.a\(([^)]+)\)'.*/\3 \2/p" \
  -e "s/.*removing unused section [^ ]*libquorix_app\.a\(([^)]+)\):\(\.text\.(unlikely\.|hot\.|startup\.)?([^)]+)\).*/\1 \3/p" \
  "$log.link.log" | sort -u >"$work/dropped"
# "object symbol" of every function defined out of line (T global, t local;
# weak W ones are inline functions and template instances).
nm --defined-only "$TREE/app/libquorix_app.a" |
  awk '/:$/ { member = substr($0, 1, length($0) - 1); next }
       NF == 3 && ($2 == "T" || $2 == "t") { print member " " $3 }' | sort -u >"$work/defined"
comm -12 "$work/dropped" "$work/defined" |
  { grep -Ev '^(mocs_compilation|qrc_)[^ ]* ' || true; } | cut -d' ' -f2 | c++filt --no-params | sed 's/(anonymous namespace)/@anon@/g' |
  { grep -Ev '\{lambda|\)::|^(non-)?virtual thunk to |^(__|std::|Qt::|QtPrivate::)|::(qt_metacall|qt_metacast|qt_static_metacall|metaObject)$' || true; } |
  sed 's/@anon@/(anonymous namespace)/g' | sort -u >"$work/found"
if [ ! -s "$work/defined" ]; then
  echo "check-reached: no functions read from $TREE/app/libquorix_app.a" >&2
  exit 1
fi

# The list: "<function>  # <reason>" per line; lines starting with # are comments.
touch "$LIST"
{ grep -v '^#' "$LIST" || true; } | { grep -v '^[[:space:]]*$' || true; } |
  sed -E 's/[[:space:]]+#[[:space:]].*$//' | sort -u >"$work/listed"

if [ "$update" = 1 ]; then
  {
    grep '^#' "$LIST" || true
    while IFS= read -r fn; do
      reason=$(grep -F -- "$fn  # " "$LIST" | while IFS= read -r l; do
        [ "${l%%  # *}" = "$fn" ] && { echo "${l#*  # }"; break; }
      done || true)
      echo "$fn  # ${reason:-UNJUSTIFIED}"
    done <"$work/found"
  } >"$work/list"
  cp "$work/list" "$LIST"
  echo "check-reached: $LIST rewritten: $(wc -l <"$work/found") entries, $(grep -c '  # UNJUSTIFIED$' "$LIST" || true) UNJUSTIFIED"
  exit 0
fi

status=0
comm -23 "$work/found" "$work/listed" >"$work/new"
comm -13 "$work/found" "$work/listed" >"$work/stale"
if [ -s "$work/new" ]; then
  echo "check-reached: the program never reaches these functions of app/; call them where the" >&2
  echo "program starts them, delete them, or name them with a reason in $LIST:" >&2
  sed 's/^/  /' "$work/new" >&2
  status=1
fi
if [ -s "$work/stale" ]; then
  echo "check-reached: $LIST names functions that the program now reaches or that are gone;" >&2
  echo "remove their lines (scripts/check-reached.sh --update does):" >&2
  sed 's/^/  /' "$work/stale" >&2
  status=1
fi
if grep -q '  # UNJUSTIFIED$' "$LIST"; then
  echo "check-reached: entries of $LIST without a reason (UNJUSTIFIED):" >&2
  grep '  # UNJUSTIFIED$' "$LIST" | sed -E 's/  # UNJUSTIFIED$//; s/^/  /' >&2
  status=1
fi
[ "$status" = 0 ] && echo "check-reached: $(wc -l <"$work/found") unreached functions of app/, each named in $LIST"
exit $status
