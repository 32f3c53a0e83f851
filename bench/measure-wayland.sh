#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Quilo's idle memory, CPU and wake-ups in a wlroots Wayland session: the figures measure-app.sh
# gives on X11, here with the real release binary under sway on wlroots' headless backend (pixman
# renderer, two outputs), swaybar as the tray host and a private session bus. Without a tray
# Quilo would open its popover as a window at start, so swaybar's StatusNotifierWatcher is part of
# the set-up, as on a sway desktop. gammastep (continuous mode, wayland method, 4500 K at a manual
# location) is measured beside it where it is installed, and the session alone for reference;
# they take turns, run after run (--runs); the table gives each figure's median and its range.
#
# For each program, in each run: start it in the session, let it settle, then measure PSS and USS
# (summed over its process tree, from smaps_rollup), CPU (the threads' run time from schedstat)
# and voluntary context switches (summed over every thread's /proc/PID/task/TID/status) across
# an idle interval, and what sway, swaybar and the bus daemon spent meanwhile; then end it with
# SIGTERM (SIGKILL after 5 s).
#
# sway refuses to run as root: as root, the session (bus, sway, the programs) runs as the user
# "nobody" through setpriv, in a temporary folder that user owns.
#
# Usage: bench/measure-wayland.sh [--idle SECONDS] [--runs N] [--settle SECONDS] [--report FILE] [--keep]
#   --idle    length of each idle interval (default 60)
#   --runs    how many times each program is measured, taking turns (default 3)
#   --settle  pause after a program starts, before its interval (default 5)
#   --report  also write the report (Markdown) to FILE
#   --keep    keep the run's folder (logs, settings, configuration) and say where
# `make measure-wayland` runs it with the defaults; `make measure-wayland IDLE=20 RUNS=5` changes them.
set -euo pipefail

idle=60
settle=5
runs=3
report=
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --idle) idle=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --report) report=$(realpath -m "$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "measure-wayland: unknown argument $1" >&2; exit 2 ;;
  esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
# shellcheck source=measure-lib.sh
source bench/measure-lib.sh
say() { echo "measure-wayland: $*" >&2; }

# --- packages and build: sway and dbus-daemon come with the build's own packages ----------------
bash scripts/install-deps
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build build/release ${JOBS:+-j "$JOBS"} --target quilo >/dev/null
quilo=$repo/build/release/bin/quilo
has_gammastep=0
command -v gammastep >/dev/null && has_gammastep=1

# --- who runs the session: this user, or "nobody" when this is root ----------------------------
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  uid=$(id -u nobody) gid=$(id -g nobody) || { say "running as root, and there is no user nobody"; exit 1; }
  as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
fi

# --- the run's folder; everything started here is ended on exit, by PID ------------------------
run=$(mktemp -d "${TMPDIR:-/tmp}/quilo-wayland-XXXXXX")
home=$run/home
runtime=$run/runtime
started=()   # PIDs this script started: the bus, sway, the programs
napping=     # the PID of a pause under way
# A pause that a signal interrupts at once: bash holds a trap back until a foreground sleep ends.
nap() {
  sleep "$1" &
  napping=$!
  wait "$napping"
  napping=
}
# Whether the process $1 belongs to this session: everything started in it has the session's
# runtime folder in its environment, so a PID that has meanwhile gone to another process is
# never taken for one of ours.
ours() { grep -qzxF "XDG_RUNTIME_DIR=$runtime" "/proc/$1/environ" 2>/dev/null; }
# What still runs in the session, including what its programs started and left behind (swaybar,
# a helper that detached itself).
session_pids() {
  local p
  for p in /proc/[0-9]*; do
    if ours "${p#/proc/}"; then echo "${p#/proc/}"; fi
  done
}
running() {  # the process exists and is not a zombie waiting to be reaped
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
end_pids() {  # SIGTERM, up to 3 s for them to end, then SIGKILL for what is left
  local pid left
  for pid in "$@"; do kill -TERM "$pid" 2>/dev/null || true; done
  for _ in $(seq 30); do
    left=0
    for pid in "$@"; do
      if running "$pid"; then left=1; fi
    done
    [ "$left" = 0 ] && return 0
    sleep 0.1
  done
  for pid in "$@"; do kill -KILL "$pid" 2>/dev/null || true; done
}
cleanup() {
  local i pids=()
  [ -z "$napping" ] || kill -TERM "$napping" 2>/dev/null || true
  # The programs first, then sway, then the bus: the reverse of their start.
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    if ours "${started[$i]}"; then pids+=("${started[$i]}"); fi
  done
  [ ${#pids[@]} -gt 0 ] && end_pids "${pids[@]}"
  sleep 0.5
  mapfile -t pids < <(session_pids)
  [ ${#pids[@]} -gt 0 ] && end_pids "${pids[@]}"
  if [ "$keep" = 1 ]; then say "kept the run's files in $run"; else rm -rf "$run"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir -p "$home/.config/quilo" "$home/.config/gammastep" "$home/.local/share" "$home/.cache" \
  "$home/.local/state" "$runtime"
chmod 700 "$runtime"
# The same settings as measure-app.sh: Quilo dims, breaks on, no location; gammastep warms.
cat >"$home/.config/quilo/quilo.conf" <<'EOF'
[General]
isFirstLaunch=false
unifiedBrightness=0.5
breakTimerEnabled=true
autoWarmthEnabled=false
locationEnabled=false
launchAtLogin=false
EOF
printf '[general]\ntemp-day=4500\ntemp-night=4500\nlocation-provider=manual\n[manual]\nlat=52.5\nlon=13.4\n' \
  >"$home/.config/gammastep/config.ini"
# Two headless outputs side by side (the second is created once sway runs) and a bar, whose tray
# is the StatusNotifierWatcher Quilo docks with. No status command: nothing but the bar runs.
# The headless backend sends frame events at the mode's refresh rate all the time, drawing or not
# (a real output flips only when something changed), so the outputs get 1 Hz to keep that tick
# out of the compositor's figures; sway's own fallback output still ticks at 60 Hz, which the
# row of the session alone shows.
cat >"$run/sway.config" <<'EOF'
output HEADLESS-1 mode 1280x720@1Hz position 0 0
output HEADLESS-2 mode 1280x720@1Hz position 1280 0
bar {
  position top
}
EOF
if [ ${#as_user[@]} -gt 0 ]; then
  chown -R "$uid:$gid" "$run"
  "${as_user[@]}" test -x "$quilo" || { say "the user nobody cannot run $quilo"; exit 1; }
fi

# The programs see only this environment (nothing of the caller's display or bus).
session_env=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
             XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$runtime"
             PATH=/usr/bin:/bin LANG=C.UTF-8 NO_AT_BRIDGE=1)
in_session() { "${as_user[@]}" env -i "${session_env[@]}" "$@"; }
# Starts "$@" in the session in the background, output to the log $1; sets launched to its PID.
# setpriv and env exec what they run, so that PID is the program's own.
launch() {
  local log=$1
  shift
  "${as_user[@]}" env -i "${session_env[@]}" "$@" >"$log" 2>&1 &
  launched=$!
  started+=("$launched")
}

# --- the session: bus, sway with two outputs, swaybar's tray ------------------------------------
start_bus() {
  in_session dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$run/bus.address" 4>"$run/bus.pid"
  bus_pid=$(cat "$run/bus.pid")
  started+=("$bus_pid")
  session_env+=(DBUS_SESSION_BUS_ADDRESS="$(cat "$run/bus.address")")
}
# Waits for sway's Wayland and IPC sockets in the runtime folder and adds them to the environment.
start_sway() {
  local name display='' socket=''
  launch "$run/sway.log" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$run/sway.config"
  sway_pid=$launched
  for _ in $(seq 200); do
    for name in "$runtime"/*; do
      case ${name##*/} in
        wayland-*.lock) ;;
        wayland-*) display=${name##*/} ;;
        sway-ipc.*) socket=$name ;;
      esac
    done
    [ -n "$display" ] && [ -n "$socket" ] && break
    running "$sway_pid" || break
    sleep 0.1
  done
  if [ -z "$display" ] || [ -z "$socket" ]; then
    say "sway's headless backend did not start: $(tail -n 5 "$run/sway.log" | tr '\n' ' ')"
    exit 1
  fi
  session_env+=(WAYLAND_DISPLAY="$display" SWAYSOCK="$socket")
  # What the bus starts on demand (the notification server, when Quilo first asks for it) opens
  # its windows on sway too.
  bus_call --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.UpdateActivationEnvironment \
    "dict:string:string:WAYLAND_DISPLAY,$display" >/dev/null
  in_session swaymsg create_output >/dev/null
  for _ in $(seq 50); do [ "$(outputs | wc -w)" -ge 2 ] && break; sleep 0.1; done
}
outputs() { in_session swaymsg -r -t get_outputs | grep -o '"name": *"[^"]*"' | cut -d'"' -f4; }
bus_call() {  # a method call on the session bus, its reply as dbus-send prints it
  in_session dbus-send --session --print-reply=literal "$@" 2>/dev/null
}
has_owner() { bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q true; }
watcher_property() {  # $1 a property of swaybar's StatusNotifierWatcher
  bus_call --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierWatcher "string:$1"
}
# Waits for swaybar's tray: a watcher with a host registered, which is what Quilo docks with.
wait_for_tray() {
  for _ in $(seq 100); do
    if has_owner org.kde.StatusNotifierWatcher && watcher_property IsStatusNotifierHostRegistered | grep -q true; then
      bar_pid=$(find_bar)
      [ -n "$bar_pid" ] && return 0
    fi
    sleep 0.1
  done
  say "swaybar's tray did not appear: $(tail -n 5 "$run/sway.log" | tr '\n' ' ')"
  exit 1
}
# swaybar's PID, from the name its tray host takes on the bus (sway starts the bar detached, so it
# is no child of sway's).
find_bar() {
  bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames |
    grep -o 'org\.kde\.StatusNotifierHost-[0-9]*' | head -n 1 | grep -o '[0-9]*$' || true
}
tray_items() {  # how many items are registered with the tray
  watcher_property RegisteredStatusNotifierItems | tr -s ' ' '\n' | grep -cv '^\(variant\|array\|\[\|\]\|\)$' || true
}

start_bus
start_sway
wait_for_tray
sway_version=$(sway --version | awk '{ print $3 }')
say "sway $sway_version headless ($(outputs | tr '\n' ' ' | sed 's/ $//')), swaybar $bar_pid as the tray host," \
  "$runs runs, idle ${idle} s, settle ${settle} s"

# --- /proc accounting over a process tree -------------------------------------------------------
# Prints "voluntary pss_kb processes run_ns uss_kb" summed over the processes given: run_ns is the
# threads' exact run time from schedstat (the 10 ms ticks of /proc/PID/stat are as large as an
# idle program's whole minute).
snapshot() {
  local vol=0 pss=0 n=0 ns=0 uss=0 pid v k
  for pid in "$@"; do
    [ -d "/proc/$pid" ] || continue
    for v in /proc/"$pid"/task/*; do
      k=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$v/status" 2>/dev/null) && vol=$((vol + ${k:-0}))
      read -r k _ 2>/dev/null <"$v/schedstat" && ns=$((ns + k))
    done
    k=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null) && pss=$((pss + ${k:-0}))
    k=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$pid/smaps_rollup" 2>/dev/null) && uss=$((uss + ${k:-0}))
    n=$((n + 1))
  done
  echo "$vol $pss $n $ns $uss"
}
windows() {  # how many of sway's views belong to the processes given
  local json
  json=$(in_session swaymsg -r -t get_tree) || { echo "?"; return; }
  grep -o '"pid": *[0-9]*' <<<"$json" | grep -o '[0-9]*$' | grep -cxF -f <(printf '%s\n' "$@") || true
}
per_minute() { awk -v v="$1" -v d="$2" -v s="$idle" 'BEGIN { printf "%.1f", v / d * 60 / s }'; }

# Measures one idle interval of the program $1 (empty: the session alone). Sets m_pss and m_uss
# (MB), m_cpu (ms per minute), m_vol (voluntary context switches per minute), the same two for
# sway (m_scpu, m_svol), m_rcpu for swaybar and m_bcpu for the bus daemon over the same interval,
# m_procs, m_win (its views in sway's tree), m_items (items in the tray) and m_threads.
measure_interval() {
  local pid=$1 procs=() a b sa sb ra rb ba bb
  [ -n "$pid" ] && mapfile -t procs < <(tree "$pid")
  [ -n "$pid" ] && threads "$pid" >"$run/threads.before"
  read -r -a a <<<"$(snapshot "${procs[@]}")"
  read -r -a sa <<<"$(snapshot "$sway_pid")"
  read -r -a ra <<<"$(snapshot "$bar_pid")"
  read -r -a ba <<<"$(snapshot "$bus_pid")"
  nap "$idle"
  [ -n "$pid" ] && mapfile -t procs < <(tree "$pid")
  read -r -a b <<<"$(snapshot "${procs[@]}")"
  read -r -a sb <<<"$(snapshot "$sway_pid")"
  read -r -a rb <<<"$(snapshot "$bar_pid")"
  read -r -a bb <<<"$(snapshot "$bus_pid")"
  m_pss=$(awk -v k="${b[1]}" 'BEGIN { printf "%.1f", k / 1024 }')
  m_uss=$(awk -v k="${b[4]}" 'BEGIN { printf "%.1f", k / 1024 }')
  m_cpu=$(per_minute $((b[3] - a[3])) 1e6)
  m_vol=$(per_minute $((b[0] - a[0])) 1)
  m_scpu=$(per_minute $((sb[3] - sa[3])) 1e6)
  m_svol=$(per_minute $((sb[0] - sa[0])) 1)
  m_rcpu=$(per_minute $((rb[3] - ra[3])) 1e6)
  m_bcpu=$(per_minute $((bb[3] - ba[3])) 1e6)
  m_procs=${b[2]}
  m_items=$(tray_items)
  m_win=
  m_threads=
  if [ -n "$pid" ]; then
    m_win=$(windows "${procs[@]}")
    threads "$pid" >"$run/threads.after"
    m_threads=$(thread_rates "$run/threads.before" "$run/threads.after")
  fi
}

command_of() {  # sets cmd to the command line of the program $1
  case $1 in
    quilo) cmd=("$quilo" --session wlroots) ;;
    gammastep) cmd=(gammastep -m wayland -c "$home/.config/gammastep/config.ini") ;;
  esac
}
stop_program() {  # $1 its PID: SIGTERM, SIGKILL after 5 s, then what it left of its tree
  local pids pid
  pids=$(tree "$1")
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 50); do running "$1" || break; sleep 0.1; done
  if running "$1"; then kill -KILL "$1" 2>/dev/null || true; fi
  wait "$1" 2>/dev/null || true
  sleep 0.5
  for pid in $pids; do
    if running "$pid"; then kill -TERM "$pid" 2>/dev/null || true; fi
  done
}

# Every figure of every run: values[NAME.KEY] holds one number per run, in run order.
declare -A values texts
note() { values[$1.$2]+="${values[$1.$2]:+ }$3"; }
measure_program() {  # $1 name ("session": nothing started); adds this run's figures
  local name=$1 pid='' k v cmd
  if [ "$name" != session ]; then
    say "$name: starting"
    command_of "$name"
    launch "$run/$name.log" "${cmd[@]}"
    pid=$launched
    nap "$settle"
    if ! running "$pid"; then
      say "$name: ended by itself ($(tail -n 2 "$run/$name.log" | tr '\n' ' ')); this run of it is left out"
      texts[$name.ended]+="1 "
      wait "$pid" 2>/dev/null || true
      return 0
    fi
  else
    nap "$settle"
  fi
  say "$name: idle interval"
  measure_interval "$pid"
  for k in scpu svol rcpu bcpu; do v=m_$k; note "$name" "$k" "${!v}"; done
  texts[$name.items]+="$m_items "
  [ -n "$pid" ] || return 0
  for k in pss uss cpu vol; do v=m_$k; note "$name" "$k" "${!v}"; done
  texts[$name.windows]+="$m_win "
  texts[$name.procs]=$m_procs
  if [ "$name" = quilo ]; then
    texts[$name.details]="$(pss_by_mapping "$pid" || true)
$m_threads"
  fi
  stop_program "$pid"
}

programs="session quilo"
[ "$has_gammastep" = 1 ] && programs+=" gammastep"
for ((r = 1; r <= runs; r++)); do
  say "run $r of $runs"
  for name in $programs; do measure_program "$name"; done
done

# --- the report: medians over the runs, with their ranges ---------------------------------------
label() {
  case $1 in
    session) echo "none (the session alone)" ;;
    gammastep) echo "gammastep (wayland method, 4500 K)" ;;
    *) echo "$1" ;;
  esac
}
{
  echo "$runs runs, the programs taking turns; idle intervals of ${idle} s after ${settle} s of settling; sway"
  echo "$sway_version on wlroots' headless backend (pixman renderer, two outputs) with swaybar's tray and a"
  echo "private session bus. Each figure is the median over the runs, the range in brackets; CPU is the"
  echo "threads' run time from schedstat, scaled to one minute, like the voluntary context switches"
  echo "(wake-ups). \"sway\", \"swaybar\" and \"bus\" are what the compositor, the bar (the tray host) and the"
  echo "session bus daemon spent during the program's interval; the first row is the session alone."
  echo
  echo "| program | idle PSS (MB) | idle USS (MB) | idle CPU (ms/min) | idle wake-ups/min | sway CPU (ms/min) | sway wake-ups/min | swaybar CPU (ms/min) | bus CPU (ms/min) | tray items | windows while idle | processes |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
  for name in $programs; do
    [ -n "${values[$name.scpu]:-}" ] || continue
    ended=${texts[$name.ended]:-}
    echo "| $(label "$name")${ended:+ (ended by itself in $(wc -w <<<"$ended") runs)} | $(cell "$name" pss) | $(cell "$name" uss) | $(cell "$name" cpu) | $(cell "$name" vol 0) | $(cell "$name" scpu) | $(cell "$name" svol 0) | $(cell "$name" rcpu) | $(cell "$name" bcpu) | $(same "${texts[$name.items]:-–}") | $(same "${texts[$name.windows]:-–}") | ${texts[$name.procs]:-–} |"
  done
  for name in $programs; do
    if [ -z "${values[$name.scpu]:-}" ]; then
      echo
      echo "$name: ended by itself in every run (its log stays with --keep)"
    fi
  done
  if [ -n "${texts[quilo.details]:-}" ]; then
    echo
    echo "quilo (last run): largest PSS contributors (the project's files relative to the checkout), then voluntary context switches by thread"
    echo '```'
    echo "${texts[quilo.details]}"
    echo '```'
  fi
} | sed "s|$repo/||g" | tee "$run/report.md"
[ -n "$report" ] && cp "$run/report.md" "$report"
exit 0
