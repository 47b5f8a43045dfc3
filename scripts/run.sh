#!/usr/bin/env bash
# Builds Quorix (optimised) and starts it:
#   scripts/run.sh              starts the demo room (tools/demo-room: a loopback
#                               stand-in for a conference service, with scripted
#                               participants) and opens the client in it; the room
#                               stops when the client exits
#   scripts/run.sh LINK         opens the client with a launch link
#                               ('quorix://launch?p=...') instead
#   scripts/run.sh --demo-only  runs the demo room alone: it prints its link and
#                               waits until Ctrl-C
#   scripts/run.sh --webinar=A:B:C [--demo-only]
#                               the demo room as a webinar room that the user owns,
#                               starting with the layout A:B:C (video pane, content,
#                               text box), e.g. 1:1:0 the video grid beside the
#                               whiteboard, 2:0:1 the document beside the grid over
#                               the text box
#   scripts/run.sh --webinar-attendee=A:B:C [--demo-only]
#                               the user attends a webinar room whose scripted owner
#                               starts with the layout A:B:C, grants the floor on a
#                               raised hand, shares its screen, writes in the text
#                               box and pauses now and then
#   scripts/run.sh --many [--demo-only]
#                               the demo room as a many-meeting room of eight
#                               scripted participants
#   scripts/run.sh --auto-record=M [...]
#                               the room asks for automatic recording mode M
#                               (1 to 13, e.g. 5 the own video as MP4 on entry)
#   scripts/run.sh --lines-every=MS [...]
#                               each scripted participant writes a line in the text
#                               box every MS milliseconds (0: none; default 4000)
#   scripts/run.sh participants=N [...]
#                               N (2 to 8) scripted participants in the room
# The demo room's options go together (e.g. --webinar=1:1:0 --auto-record=5).
# Its room switches every feature of the client on, the user as its chair.
# scripts/install-desktop-entry.sh makes the desktop open quorix:// links with the program.
# QUORIX_BUILD_DIR=<configured build tree> builds and runs the program from that
# tree instead (the test of the conference window under Xvfb uses its own).
# QUORIX_DEMO_LOG=<file> keeps the demo room's log (its participants' lines
# too) in that file instead of a temporary one.
# QUORIX_PREBUILT=1 (with QUORIX_BUILD_DIR) runs the programs of that tree as
# they are, without installing or building: the tests build them beforehand,
# and a build started from a test would race the builds of that tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORIX_BUILD_DIR:-}
prebuilt=${QUORIX_PREBUILT:-}
[ -n "$build" ] || prebuilt=""
[ -n "$prebuilt" ] || scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/quorix-ccache}
# QUORIX_BUILD_DIR names a build tree that is already configured (the tests'
# own): only the program and the demo room are built there.
if [ -n "$prebuilt" ]; then
  :
elif [ -n "$build" ]; then
  cmake --build "$build" -j "$(nproc)" --target quorix quorix_demo_room quorix_demo_participant
else
  build=build/release
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORIX_BUILD_TESTS=OFF -DQUORIX_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi

client=$build/app/quorix
room=$build/tools/demo-room/quorix_demo_room

# The demo room's options, in any order before --demo-only.
room_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --webinar=*|--webinar-attendee=*|--auto-record=*|--lines-every=*|participants=*) room_args+=("$1"); shift ;;
    --many) room_args+=(many=8); shift ;;
    *) break ;;
  esac
done
if [ "${1:-}" = "--demo-only" ]; then
  # The room's lines for the programs that drive it (a participant's process
  # id, the final STOPPED) are left out; Ctrl-C reaches the room alone, so its
  # last lines still get through while it stops its participants.
  "$room" "${room_args[@]}" | (trap '' INT; grep --line-buffered -v -E '^(PARTICIPANT |STOPPED$)')
  exit "${PIPESTATUS[0]}"
fi
if [ ! -x "$client" ]; then
  echo "run.sh: the desktop program has no entry point yet (the core and the application's" >&2
  echo "services are built; scripts/test.sh runs their tests; 'scripts/run.sh --demo-only'" >&2
  echo "runs the demo room alone and prints its launch link)" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  exec "$client" "$@"
fi

# One client runs per user: a second one hands its link to it and ends. A new
# demo room would then take the running client out of its meeting and stop
# with this script at once, so the running client is only brought forward.
# (A client of this user with the same runtime folder, where its
# single-instance socket lives.) The scan reads with shell built-ins: a
# process started per entry takes many seconds on a loaded machine.
running_client() {
  local p env comm
  for p in /proc/[0-9]*; do
    comm=""
    read -r comm 2>/dev/null <"$p/comm" || true
    [ "$comm" = quorix ] && [ -O "$p" ] || continue
    # A process may end during the scan: its files go (the redirection's own
    # error is silenced too, not only tr's).
    env=$( { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep '^XDG_RUNTIME_DIR=' || true)
    [ "$env" = "${XDG_RUNTIME_DIR:+XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR}" ] && return 0
  done
  return 1
}
if running_client; then
  echo "run.sh: Quorix is already running; its window is brought forward and its meeting goes on." >&2
  echo "run.sh: leave that meeting (or quit Quorix) to open the demo room again." >&2
  "$client" || true
  exit 0
fi

# The demo room in the background; its link opens the client.
log=${QUORIX_DEMO_LOG:-$(mktemp)}
"$room" "${room_args[@]}" >"$log" 2>&1 &
room_pid=$!
stop_room() {
  kill -TERM "$room_pid" 2>/dev/null || true
  wait "$room_pid" 2>/dev/null || true
  [ -n "${QUORIX_DEMO_LOG:-}" ] || rm -f "$log"
}
trap stop_room EXIT
# The room writes its link once each scripted participant is in (or has not
# logged in within the room's own bound): on a loaded machine that can take
# minutes, so this waits for the link or for the room's end, and only a room
# that has written neither after ten minutes counts as hung. The log is read
# with shell built-ins: a process started per look takes long on a loaded
# machine.
link=""
started=$SECONDS
said=0
while [ -z "$link" ]; do
  # (The room's log appears once the room's process has started.)
  if [ -r "$log" ]; then
    while IFS= read -r line; do
      if [[ $line == quorix://* ]]; then
        link=$line
        break
      fi
    done <"$log"
  fi
  [ -n "$link" ] && break
  if ! kill -0 "$room_pid" 2>/dev/null; then
    echo "run.sh: the demo room did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  if [ $((SECONDS - started)) -ge 600 ]; then
    echo "run.sh: the demo room wrote no link within 10 minutes:" >&2
    cat "$log" >&2
    exit 1
  fi
  if [ "$said" = 0 ] && [ $((SECONDS - started)) -ge 15 ]; then
    echo "run.sh: the demo room is still letting its participants in..." >&2
    said=1
  fi
  sleep 0.2
done
grep '^demo-room:' "$log" || true
"$client" "$link"
