#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time, memory, CPU and wake-ups of the real Quilo binary beside the single-purpose tray
# tools Debian ships (Workrave, Safe Eyes, gammastep's and Redshift's indicators) and a bare Qt
# tray program, all in one run on a private Xorg (dummy driver, two outputs) with an XEmbed tray
# (trayer) and a private session bus. No StatusNotifierWatcher is on that bus, so every program,
# Quilo included, docks through XEmbed: the same path for all of them, and one that works headless.
#
# For each program, one after the other:
#   1. exec it under bench/trayprobe.c, which notes the time until its icon is viewable inside the
#      tray and, for the programs that set gamma, until the first CRTC ramp changes;
#   2. let it settle, then measure PSS (summed over its process tree, from smaps_rollup), CPU time
#      (utime+stime+cutime+cstime from /proc/PID/stat) and voluntary context switches (summed over
#      every thread's /proc/PID/task/TID/status) across an idle interval with no window open;
#   3. open its popover once (Quilo: the control interface's OpenPopover; the bare tray: a left
#      click on its icon; the peers: a right click, which opens their tray menu), close it again
#      (Escape, then the focus moves to the tray), let it settle and measure the same interval again;
#   4. end it with SIGTERM (SIGKILL after 5 s) and check that the screens' calibration is back.
#
# Usage: bench/measure-app.sh [--idle SECONDS] [--settle SECONDS] [--programs "NAME ..."]
#                             [--report FILE] [--keep]
#   --idle      length of each idle interval (default 60)
#   --settle    pause after start and after the popover closes, before an interval (default 5)
#   --programs  a subset of: bare_tray quilo workrave safeeyes gammastep-indicator redshift-gtk
#   --report    also write the tables (Markdown) to FILE
#   --keep      keep the run's folder (program logs, settings, per-library PSS) and say where
# `make measure` runs it with the defaults; `make measure IDLE=20` shortens the intervals.
set -euo pipefail

idle=60
settle=5
programs="bare_tray quilo workrave safeeyes gammastep-indicator redshift-gtk"
report=
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --idle) idle=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    --report) report=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "measure-app: unknown argument $1" >&2; exit 2 ;;
  esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
say() { echo "measure-app: $*" >&2; }

# --- packages: the build's own, then the tray host, the input tool and the peers ----------------
bash scripts/install-deps
packages=(trayer xdotool x11-utils x11-xserver-utils workrave safeeyes gammastep redshift-gtk
          gir1.2-ayatanaappindicator3-0.1 python3-gi gir1.2-gtk-3.0 gir1.2-notify-0.7 python3-xdg
          libx11-dev libx11-xcb-dev libxrandr-dev)
missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { say "need root or sudo to install: ${missing[*]}"; exit 1; }
    as_root=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- build: the release binaries, the bare tray and the probe -----------------------------------
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build build/release --target quilo quilo-guardian bare_tray >/dev/null
quilo=$repo/build/release/bin/quilo
bare_tray=$repo/build/release/bench/bare_tray/bare_tray
probe=$repo/build/release/bench/trayprobe
if [ ! -x "$probe" ] || [ bench/trayprobe.c -nt "$probe" ]; then
  cc -O2 -Wall -o "$probe" bench/trayprobe.c -lX11 -lX11-xcb -lxcb -lXrandr
fi

# --- a private session: Xorg, session bus, tray; everything started here is ended on exit -------
run=$(mktemp -d "${TMPDIR:-/tmp}/quilo-measure-XXXXXX")
started=()     # PIDs this script started (the servers, the tray, the programs and their helpers)
xorg_pid=
xorg_dir=
cleanup() {
  local pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[$i]}
    kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null || true
  done
  sleep 0.5
  for pid in "${started[@]}"; do kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true; done
  if [ -n "$xorg_pid" ]; then
    kill -TERM "$xorg_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$xorg_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$xorg_pid" 2>/dev/null || true
  fi
  [ -n "$xorg_dir" ] && rm -rf "$xorg_dir"
  if [ "$keep" = 1 ]; then say "kept the run's files in $run"; else rm -rf "$run"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QUICK_BACKEND QSG_RHI_BACKEND GDK_BACKEND SESSION_MANAGER
export HOME=$run/home XDG_CONFIG_HOME=$run/home/.config XDG_DATA_HOME=$run/home/.local/share
export XDG_CACHE_HOME=$run/home/.cache XDG_STATE_HOME=$run/home/.local/state XDG_RUNTIME_DIR=$run/runtime
export NO_AT_BRIDGE=1   # no accessibility bus for the GTK programs, as for Qt's
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

read -r DISPLAY xorg_pid xorg_dir < <(scripts/private-xorg 2 | sed 's/[A-Z_]*=//g')
export DISPLAY
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$run/bus.address" 4>"$run/bus.pid"
started+=("$(cat "$run/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(cat "$run/bus.address")
export DBUS_SESSION_BUS_ADDRESS
# Safe Eyes refuses to start without a system bus (it listens for suspend); a second private bus
# stands in for it, for every program alike, so that nothing here touches the machine's own.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$run/sysbus.address" 4>"$run/sysbus.pid"
started+=("$(cat "$run/sysbus.pid")")
DBUS_SYSTEM_BUS_ADDRESS=$(cat "$run/sysbus.address")
export DBUS_SYSTEM_BUS_ADDRESS
# The peers are Python programs of the distribution: its interpreter, not one a user installed.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
  >"$run/trayer.log" 2>&1 &
started+=($!)
tray_info=$("$probe" tray 10)
tray_window=$(sed -n 's/.*toplevel=\(0x[0-9a-f]*\).*/\1/p' <<<"$tray_info")
outputs=$(xrandr | awk '/ connected/ {print $1}')
say "Xorg $DISPLAY ($(echo $outputs)), tray $tray_info, idle ${idle} s, settle ${settle} s"

# --- per-program settings: Quilo dims; gammastep and Redshift warm at a fixed place -------------
mkdir -p "$XDG_CONFIG_HOME/quilo" "$XDG_CONFIG_HOME/gammastep" "$XDG_CONFIG_HOME/redshift"
cat >"$XDG_CONFIG_HOME/quilo/quilo.conf" <<'EOF'
[General]
isFirstLaunch=false
unifiedBrightness=0.5
breakTimerEnabled=true
autoWarmthEnabled=false
locationEnabled=false
launchAtLogin=false
EOF
shifter_conf() {
  printf '[%s]\ntemp-day=4500\ntemp-night=4500\nlocation-provider=manual\nadjustment-method=randr\n' "$1"
  printf '[manual]\nlat=52.5\nlon=13.4\n'
}
shifter_conf general >"$XDG_CONFIG_HOME/gammastep/config.ini"
# Workrave opens its timer window at start unless that window is turned off (tray only).
{ gsettings set org.workrave.gui.main-window enabled false &&
  gsettings set org.workrave.gui.main-window start-in-tray true; } 2>/dev/null || say "cannot hide Workrave's timer window"
shifter_conf redshift >"$XDG_CONFIG_HOME/redshift/redshift.conf"

# --- /proc accounting over a process tree -------------------------------------------------------
tree() {  # the PID and all its descendants
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 } END {
      found[root] = 1; print root
      do { more = 0; for (p in parent) if (!(p in found) && (parent[p] in found)) { found[p] = 1; print p; more = 1 } } while (more)
    }'
}
# Prints "ticks voluntary pss_kb processes run_ns uss_kb" for the tree under $1: ticks (utime, stime and
# the reaped children's) as /proc/PID/stat has them, run_ns the threads' exact run time from
# schedstat (finer than the 10 ms ticks, but without threads and children that have ended).
snapshot() {
  local ticks=0 vol=0 pss=0 n=0 ns=0 uss=0 pid stat rest v k
  for pid in $(tree "$1"); do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    rest=${stat##*) }
    read -r -a f <<<"$rest"
    ticks=$((ticks + f[11] + f[12] + f[13] + f[14]))   # utime stime cutime cstime
    for v in /proc/"$pid"/task/*; do
      k=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$v/status" 2>/dev/null) && vol=$((vol + ${k:-0}))
      read -r k _ 2>/dev/null <"$v/schedstat" && ns=$((ns + k))
    done
    k=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null) && pss=$((pss + ${k:-0}))
    k=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$pid/smaps_rollup" 2>/dev/null) && uss=$((uss + ${k:-0}))
    n=$((n + 1))
  done
  echo "$ticks $vol $pss $n $ns $uss"
}
# The largest contributors to a process tree's PSS, by mapped file ([anon] for the heap and such).
pss_by_mapping() {
  local pid
  for pid in $(tree "$1"); do cat "/proc/$pid/smaps" 2>/dev/null; done | awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "") ? "[anon]" : $6; for (i = 7; i <= NF; i++) name = name " " $i; next }
    /^Pss:/ { pss[name] += $2 }
    END { for (n in pss) printf "%8.1f MB  %s\n", pss[n] / 1024, n }' | sort -rn | head -n "${2:-15}"
}
hz=$(getconf CLK_TCK)
threads() {  # "pid/tid name voluntary-switches" for every thread of the tree under $1
  local pid t
  for pid in $(tree "$1"); do
    for t in /proc/"$pid"/task/*; do
      awk -v id="$pid/${t##*/}" '/^Name:/ {n = $2} /^voluntary_ctxt_switches/ {print id, n, $2}' "$t/status" 2>/dev/null
    done
  done
}
# Voluntary context switches per minute by thread between two `threads` listings.
thread_rates() {
  awk -v s="$idle" 'NR == FNR { a[$1] = $3; next } { printf "%8.0f /min  %s %s\n", ($3 - a[$1]) * 60 / s, $2, $1 }' "$1" "$2" | sort -rn
}

# Measures one idle interval; sets m_pss (MB), m_cpu (ms per minute), m_vol (per minute), m_win.
measure_interval() {
  local pid=$1 base=$2 a b
  threads "$pid" >"$run/threads.before"
  read -r -a a <<<"$(snapshot "$pid")"
  sleep "$idle"
  read -r -a b <<<"$(snapshot "$pid")"
  threads "$pid" >"$run/threads.after"
  m_threads=$(thread_rates "$run/threads.before" "$run/threads.after")
  m_pss=$(awk -v k="${b[2]}" -v u="${b[5]}" 'BEGIN { printf "%.1f (%.1f)", k / 1024, u / 1024 }')
  m_cpu=$(awk -v t=$((b[0] - a[0])) -v ns=$((b[4] - a[4])) -v hz="$hz" -v s="$idle" \
    'BEGIN { printf "%.0f (%.1f)", t * 1000 / hz * 60 / s, ns / 1e6 * 60 / s }')
  m_vol=$(awk -v c=$((b[1] - a[1])) -v s="$idle" 'BEGIN { printf "%.0f", c * 60 / s }')
  m_procs=${b[3]}
  m_win=$(windows "$pid" "$base")
}
windows() {  # viewable top-level windows of the tree under $1 (its X client is $2)
  "$probe" windows "$2" $(tree "$1") 2>>"$run/windows.log" || echo "?"
}

reset_gamma() {
  "$probe" gamma >/dev/null && return 0
  for o in $outputs; do xrandr --output "$o" --gamma 1:1:1 2>/dev/null || true; done
}

command_of() {
  case $1 in
    bare_tray) echo "$bare_tray" ;;
    quilo) echo "$quilo" ;;
    *) echo "$1" ;;
  esac
}

open_popover() {  # $1 program, $2 launch-record file
  local x y
  x=$(( $(sed -n 's/^icon_x=//p' "$2") + $(sed -n 's/^icon_w=//p' "$2") / 2 ))
  y=$(( $(sed -n 's/^icon_y=//p' "$2") + $(sed -n 's/^icon_h=//p' "$2") / 2 ))
  case $1 in
    quilo) dbus-send --session --type=method_call --dest=app.quilo.Quilo /app/quilo/Quilo app.quilo.Quilo1.OpenPopover ;;
    bare_tray) xdotool mousemove "$x" "$y" click 1 ;;
    *) xdotool mousemove "$x" "$y" click 3 ;;
  esac
}
close_popover() {
  xdotool key Escape || true
  sleep 0.3
  # Quilo's and the bare tray's windows close when they lose the focus.
  [ -n "$tray_window" ] && xdotool windowfocus "$tray_window" 2>/dev/null || true
  xdotool mousemove 5 500 || true
}

stop_program() {  # $1 main PID, $2 launcher PID
  local pids pid
  pids=$(tree "$1")
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && kill -KILL "$1" 2>/dev/null || true
  # Helpers the program started and did not end itself (its tree, as last seen).
  sleep 0.5
  for pid in $pids; do kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null || true; done
  wait "$2" 2>/dev/null || true
}

rows=()
details=()
declare -A result
for name in $programs; do
  cmd=$(command_of "$name")
  command -v "$cmd" >/dev/null || { say "$name: $cmd not found, skipped"; continue; }
  reset_gamma
  gamma=()
  case $name in quilo|gammastep-indicator|redshift-gtk) gamma=(--gamma) ;; esac
  rec=$run/$name.launch
  say "$name: starting"
  "$probe" launch "${gamma[@]}" --timeout 30 --out "$rec" -- "$cmd" >"$run/$name.log" 2>&1 &
  launcher=$!
  started+=("$launcher")
  for _ in $(seq 400); do [ -s "$rec" ] && break; sleep 0.1; done
  if [ ! -s "$rec" ] || [ "$(sed -n 's/^exited=//p' "$rec")" = 1 ]; then
    say "$name: did not start (log: $(tail -n 3 "$run/$name.log" | tr '\n' ' '))"
    kill -TERM "$launcher" 2>/dev/null || true
    continue
  fi
  pid=$(sed -n 's/^pid=//p' "$rec")
  started+=("$pid")
  base=$(sed -n 's/^icon_base=//p' "$rec")
  icon_ms=$(sed -n 's/^icon_ms=//p' "$rec")
  gamma_ms=$(sed -n 's/^gamma_ms=//p' "$rec")
  all_gamma_ms=$(sed -n 's/^all_gamma_ms=//p' "$rec")
  [ "$icon_ms" = -1.0 ] && icon_ms="none"
  if [ ${#gamma[@]} -eq 0 ]; then gamma_ms="–"; elif [ "$gamma_ms" = -1.0 ]; then gamma_ms="none"; \
  else gamma_ms="$gamma_ms ($all_gamma_ms)"; fi

  sleep "$settle"
  say "$name: idle interval with no window open"
  measure_interval "$pid" "$base"
  idle_row="$m_pss | $m_cpu | $m_vol | $m_win"
  procs=$m_procs
  [ "$name" = quilo ] || [ "$name" = bare_tray ] && details+=("$name, idle:" "$(pss_by_mapping "$pid")" "$name, idle, voluntary context switches by thread:" "$m_threads")

  popover="–"
  if [ "$icon_ms" != none ] || [ "$name" = quilo ]; then
    open_popover "$name" "$rec" || true
    sleep 1.5
    shown=$(windows "$pid" "$base")
    close_popover
    sleep 1
    left=$(windows "$pid" "$base")
    popover="$shown → $left"
  fi
  sleep "$settle"
  say "$name: idle interval after the popover"
  measure_interval "$pid" "$base"
  after_row="$m_pss | $m_cpu | $m_vol | $m_win"
  [ "$name" = quilo ] || [ "$name" = bare_tray ] && details+=("$name, after the popover:" "$(pss_by_mapping "$pid")" "$name, after the popover, voluntary context switches by thread:" "$m_threads")

  stop_program "$pid" "$launcher"
  if "$probe" gamma >/dev/null; then restored=yes; else restored=no; fi
  [ ${#gamma[@]} -eq 0 ] && restored="–"
  rows+=("| $name | $icon_ms | $gamma_ms | $idle_row | $popover | $after_row | $procs | $restored |")
  result[$name.icon]=$(sed -n 's/^icon_ms=//p' "$rec")
  result[$name.gamma]=$(sed -n 's/^all_gamma_ms=//p' "$rec")
  result[$name.idle]=$idle_row
  result[$name.after]=$after_row
done

# --- the tables and the goals -------------------------------------------------------------------
{
  echo "Idle intervals of ${idle} s after ${settle} s of settling; CPU and context switches scaled to one minute."
  echo
  echo "| program | icon (ms) | first tables (ms; all outputs) | idle PSS (USS) (MB) | idle CPU (ms/min; schedstat) | idle vol. cs/min | windows | popover windows open → after close | after PSS (USS) (MB) | after CPU (ms/min; schedstat) | after vol. cs/min | windows | processes | calibration back |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  if [ -n "${result[quilo.idle]:-}" ]; then
    verdict() { if [ "$1" = 1 ]; then echo met; else echo MISSED; fi; }
    # PSS is compared as PSS; CPU by the schedstat figure in brackets, since over an idle minute
    # the 10 ms ticks of /proc/PID/stat come in units as large as the figures themselves.
    field() { awk -F' [|] ' -v i="$2" '{ v = $i; if (i == 2 && match(v, /\(.*\)/)) v = substr(v, RSTART + 1, RLENGTH - 2); print v + 0 }' <<<"$1"; }
    q_icon=${result[quilo.icon]} q_gamma=${result[quilo.gamma]}
    startup=$(awk -v a="$q_icon" -v b="$q_gamma" 'BEGIN { print (a >= 0 && a <= 150 && b >= 0 && b <= 150) ? 1 : 0 }')
    echo "- start-up (icon ${q_icon} ms, tables on all outputs ${q_gamma} ms; goal ≤ 150 ms): $(verdict "$startup")"
    for phase in idle after; do
      q=${result[quilo.$phase]}
      ok=1 worse=()
      for peer in workrave safeeyes gammastep-indicator redshift-gtk; do
        p=${result[$peer.$phase]:-}
        [ -n "$p" ] || continue
        for i in 1 2; do
          if awk -v q="$(field "$q" $i)" -v p="$(field "$p" $i)" 'BEGIN { exit !(q + 0 >= p + 0) }'; then
            ok=0; worse+=("$peer ($( [ $i = 1 ] && echo PSS || echo CPU))")
          fi
        done
      done
      peers=0
      for peer in workrave safeeyes gammastep-indicator redshift-gtk; do [ -n "${result[$peer.$phase]:-}" ] && peers=$((peers + 1)); done
      if [ "$peers" = 0 ]; then
        echo "- $phase: no peer was measured"
      else
        echo "- $phase: below every peer ($peers measured) in PSS and CPU: $(verdict "$ok")${worse:+ (not below: ${worse[*]})}"
      fi
      if [ -n "${result[bare_tray.$phase]:-}" ]; then
        b=${result[bare_tray.$phase]}
        echo "  - against the bare Qt tray: PSS $(field "$q" 1) vs $(field "$b" 1) MB ($(awk -v q="$(field "$q" 1)" -v b="$(field "$b" 1)" 'BEGIN { printf "%+.0f%%", (q / b - 1) * 100 }'); aim within +15%), CPU $(field "$q" 2) vs $(field "$b" 2) ms/min (schedstat)"
      fi
    done
  fi
  if [ ${#details[@]} -gt 0 ]; then
    echo
    echo "Largest PSS contributors, and where the wake-ups are:"
    for ((i = 0; i < ${#details[@]}; i += 2)); do
      echo
      echo "${details[$i]}"
      echo '```'
      echo "${details[$((i + 1))]}"
      echo '```'
    done
  fi
} | tee "$run/report.md"
[ -n "$report" ] && cp "$run/report.md" "$report"
exit 0
