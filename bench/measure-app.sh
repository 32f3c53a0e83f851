#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time, memory, CPU and wake-ups of the real Quilo binary beside the single-purpose tray
# tools Debian ships (Workrave, Safe Eyes, gammastep's and Redshift's indicators) and a bare Qt
# tray program, all in one run on a private Xorg (dummy driver, two outputs) under a window manager
# (openbox) with an XEmbed tray (trayer) and a private session bus. No StatusNotifierWatcher is on
# that bus, so every program, Quilo included, docks through XEmbed: the same path for all of them,
# and one that works headless. The programs take turns, run after run (--runs, at least three for
# figures worth comparing); the table gives each figure's median over the runs and its range.
#
# For each program, in each run:
#   1. exec it under bench/trayprobe.c, which notes the time until its icon is viewable inside the
#      tray and, for the programs that set gamma, until the first CRTC ramp changes;
#   2. let it settle, then measure PSS (summed over its process tree, from smaps_rollup), CPU time
#      (utime+stime+cutime+cstime from /proc/PID/stat) and voluntary context switches (summed over
#      every thread's /proc/PID/task/TID/status) across an idle interval with no window open, and
#      what the X server and the session bus daemon spend meanwhile (their CPU time and wake-ups:
#      a program's requests and messages cost there too);
#   3. open its popover once (Quilo: the control interface's OpenPopover; the bare tray: a left
#      click on its icon; the peers: a right click, which opens their tray menu), close it again
#      (Escape, then the focus moves to the tray), let it settle and measure the same interval again;
#   4. end it with SIGTERM (SIGKILL after 5 s) and check that the screens' calibration is back.
#
# Usage: bench/measure-app.sh [--idle SECONDS] [--settle SECONDS] [--runs N] [--programs "NAME ..."]
#                             [--report FILE] [--readme FILE] [--keep]
#   --idle      length of each idle interval (default 60)
#   --runs      how many times each program is measured, taking turns (default 3)
#   --settle    pause after start and after the popover closes, before an interval (default 5)
#   --programs  a subset of: bare_tray quilo workrave safeeyes gammastep-indicator redshift-gtk
#   --report    also write the report (Markdown) to FILE
#   --readme    replace the part of FILE between the lines "<!-- measure-app: begin -->" and
#               "<!-- measure-app: end -->" with the report (make measure: bench/README.md)
#   --keep      keep the run's folder (program logs, settings, per-library PSS) and say where
# `make measure` runs it with the defaults; `make measure IDLE=20 RUNS=5` changes them.
set -euo pipefail

idle=60
settle=5
runs=3
readme=
programs="bare_tray quilo workrave safeeyes gammastep-indicator redshift-gtk"
report=
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --idle) idle=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --readme) readme=$(realpath "$2"); shift 2 ;;
    --report) report=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "measure-app: unknown argument $1" >&2; exit 2 ;;
  esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
# shellcheck source=measure-lib.sh
source bench/measure-lib.sh
say() { echo "measure-app: $*" >&2; }

# --- packages: the build's own, then the tray host, the input tool and the peers ----------------
bash scripts/install-deps
packages=(openbox trayer xdotool x11-utils x11-xserver-utils workrave safeeyes gammastep redshift-gtk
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
cmake --build build/release ${JOBS:+-j "$JOBS"} --target quilo quilo-guardian bare_tray >/dev/null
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
cat >"$run/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><monitor>Primary</monitor></placement>
  <desktops><number>1</number></desktops>
</openbox_config>
XML
openbox --sm-disable --config-file "$run/openbox.xml" >"$run/openbox.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
  >"$run/trayer.log" 2>&1 &
started+=($!)
tray_info=$("$probe" tray 10)
tray_window=$(sed -n 's/.*toplevel=\(0x[0-9a-f]*\).*/\1/p' <<<"$tray_info")
outputs=$(xrandr | awk '/ connected/ {print $1}')
bus_pid=$(cat "$run/bus.pid")
say "Xorg $DISPLAY ($(echo $outputs)) under openbox, tray $tray_info, $runs runs, idle ${idle} s, settle ${settle} s"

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
hz=$(getconf CLK_TCK)

# Measures one idle interval. Sets m_pss and m_uss (MB), m_cpu (ms per minute, from schedstat:
# the 10 ms ticks of /proc/PID/stat are as large as an idle program's whole minute), m_vol
# (voluntary context switches per minute), the same two for the X server (m_xcpu, m_xvol) and the
# session bus daemon (m_bcpu, m_bvol) over the same interval, m_procs and m_win.
measure_interval() {
  local pid=$1 base=$2 a b xa xb ba bb
  threads "$pid" >"$run/threads.before"
  read -r -a a <<<"$(snapshot "$pid")"
  read -r -a xa <<<"$(snapshot "$xorg_pid")"
  read -r -a ba <<<"$(snapshot "$bus_pid")"
  sleep "$idle"
  read -r -a b <<<"$(snapshot "$pid")"
  read -r -a xb <<<"$(snapshot "$xorg_pid")"
  read -r -a bb <<<"$(snapshot "$bus_pid")"
  threads "$pid" >"$run/threads.after"
  m_threads=$(thread_rates "$run/threads.before" "$run/threads.after")
  per_minute() { awk -v v="$1" -v d="$2" -v s="$idle" 'BEGIN { printf "%.1f", v / d * 60 / s }'; }
  m_pss=$(awk -v k="${b[2]}" 'BEGIN { printf "%.1f", k / 1024 }')
  m_uss=$(awk -v k="${b[5]}" 'BEGIN { printf "%.1f", k / 1024 }')
  m_cpu=$(per_minute $((b[4] - a[4])) 1e6)
  m_vol=$(per_minute $((b[1] - a[1])) 1)
  m_xcpu=$(per_minute $((xb[4] - xa[4])) 1e6)
  m_xvol=$(per_minute $((xb[1] - xa[1])) 1)
  m_bcpu=$(per_minute $((bb[4] - ba[4])) 1e6)
  m_bvol=$(per_minute $((bb[1] - ba[1])) 1)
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
  # Quilo's and the bare tray's windows close when they lose the focus: it goes to the root
  # window (the tray is a dock, which the window manager does not focus).
  xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ { print $4 }')" 2>/dev/null || true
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

# Every figure of every run: values[NAME.KEY] holds one number per run, in run order.
declare -A values texts
note() { values[$1.$2]+="${values[$1.$2]:+ }$3"; }
alive() {  # $1 name, $2 PID, $3 launcher: false (and said) when the program has ended by itself
  kill -0 "$2" 2>/dev/null && return 0
  say "$1: ended by itself ($(tail -n 2 "$run/$1.log" | tr '\n' ' ')); the rest of this run of it is left out"
  texts[$1.ended]+="1 "
  wait "$3" 2>/dev/null || true
  return 1
}
measure_program() {  # $1 name; adds this run's figures
  local name=$1 cmd rec launcher pid base gamma=() shown left restored
  cmd=$(command_of "$name")
  command -v "$cmd" >/dev/null || { say "$name: $cmd not found, skipped"; return; }
  reset_gamma
  case $name in quilo|gammastep-indicator|redshift-gtk) gamma=(--gamma) ;; esac
  rec=$run/$name.launch
  rm -f "$rec"   # the record of the run before
  say "$name: starting"
  "$probe" launch "${gamma[@]}" --timeout 30 --out "$rec" -- "$cmd" >"$run/$name.log" 2>&1 &
  launcher=$!
  started+=("$launcher")
  for _ in $(seq 400); do [ -s "$rec" ] && break; sleep 0.1; done
  if [ ! -s "$rec" ] || [ "$(sed -n 's/^exited=//p' "$rec")" = 1 ]; then
    say "$name: did not start (log: $(tail -n 3 "$run/$name.log" | tr '\n' ' '))"
    kill -TERM "$launcher" 2>/dev/null || true
    return
  fi
  pid=$(sed -n 's/^pid=//p' "$rec")
  started+=("$pid")
  base=$(sed -n 's/^icon_base=//p' "$rec")
  note "$name" icon "$(sed -n 's/^icon_ms=//p' "$rec")"
  [ ${#gamma[@]} -gt 0 ] && note "$name" gamma "$(sed -n 's/^all_gamma_ms=//p' "$rec")"

  sleep "$settle"
  alive "$name" "$pid" "$launcher" || return 0
  say "$name: idle interval with no window open"
  measure_interval "$pid" "$base"
  for k in pss uss cpu vol xcpu xvol bcpu bvol; do v=m_$k; note "$name" "idle_$k" "${!v}"; done
  texts[$name.windows]+="$m_win "
  texts[$name.procs]=$m_procs
  [ "$name" = quilo ] || [ "$name" = bare_tray ] && texts[$name.details.idle]="$(pss_by_mapping "$pid" || true)
$m_threads"

  if [ "$(sed -n 's/^icon_ms=//p' "$rec")" != -1.0 ] || [ "$name" = quilo ]; then
    open_popover "$name" "$rec" || true
    sleep 1.5
    shown=$(windows "$pid" "$base")
    close_popover
    sleep 1
    left=$(windows "$pid" "$base")
    texts[$name.popover]+="$shown→$left "
  fi
  sleep "$settle"
  alive "$name" "$pid" "$launcher" || return 0
  say "$name: idle interval after the popover"
  measure_interval "$pid" "$base"
  for k in pss uss cpu vol xcpu xvol bcpu bvol; do v=m_$k; note "$name" "after_$k" "${!v}"; done
  texts[$name.windows]+="$m_win "
  [ "$name" = quilo ] || [ "$name" = bare_tray ] && texts[$name.details.after]="$(pss_by_mapping "$pid" || true)
$m_threads"

  stop_program "$pid" "$launcher"
  if [ ${#gamma[@]} -gt 0 ]; then
    if "$probe" gamma >/dev/null; then restored=yes; else restored=no; fi
    texts[$name.restored]+="$restored "
  fi
}

for ((r = 1; r <= runs; r++)); do
  say "run $r of $runs"
  for name in $programs; do measure_program "$name"; done
done

# --- the report: medians over the runs, with their ranges ---------------------------------------
seen() { [ -n "$(median "${values[$1.$2]:-}")" ]; }
{
  echo "$runs runs, the programs taking turns; idle intervals of ${idle} s after ${settle} s of settling; under"
  echo "openbox with trayer on a private Xorg (dummy driver, two outputs). Each figure is the median"
  echo "over the runs, the range in brackets; CPU is the threads' run time from schedstat, scaled to"
  echo "one minute, like the voluntary context switches (wake-ups). \"X server\" and \"bus\" are what"
  echo "Xorg and the session bus daemon spent during the program's interval (the same for every"
  echo "program when it causes them nothing)."
  echo
  echo "| program | icon (ms) | first tables, all outputs (ms) | idle PSS (MB) | idle USS (MB) | idle CPU (ms/min) | idle wake-ups/min | X server CPU (ms/min) | bus CPU (ms/min) | after the popover: PSS (MB) | CPU (ms/min) | wake-ups/min | X server CPU (ms/min) | popover windows open→closed | windows while idle | processes | calibration back |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for name in $programs; do
    seen "$name" idle_pss || continue
    ended=${texts[$name.ended]:-}
    echo "| $name${ended:+ (ended by itself in $(wc -w <<<"$ended") runs)} | $(cell "$name" icon 0) | $(cell "$name" gamma 0) | $(cell "$name" idle_pss) | $(cell "$name" idle_uss) | $(cell "$name" idle_cpu) | $(cell "$name" idle_vol 0) | $(cell "$name" idle_xcpu) | $(cell "$name" idle_bcpu) | $(cell "$name" after_pss) | $(cell "$name" after_cpu) | $(cell "$name" after_vol 0) | $(cell "$name" after_xcpu) | $(same "${texts[$name.popover]:-}") | $(same "${texts[$name.windows]:-}") | ${texts[$name.procs]:-} | $(same "${texts[$name.restored]:-–}") |"
  done
  echo
  if seen quilo idle_pss; then
    verdict() { if [ "$1" = 1 ]; then echo met; else echo MISSED; fi; }
    q_icon=$(median "${values[quilo.icon]}") q_gamma=$(median "${values[quilo.gamma]:-}")
    startup=$(awk -v a="${q_icon:--1}" -v b="${q_gamma:--1}" 'BEGIN { print (a >= 0 && a <= 150 && b >= 0 && b <= 150) ? 1 : 0 }')
    echo "- start-up (icon ${q_icon:-none} ms, tables on all outputs ${q_gamma:-none} ms; goal ≤ 150 ms): $(verdict "$startup")"
    for phase in idle after; do
      ok=1 worse=() peers=0
      for peer in workrave safeeyes gammastep-indicator redshift-gtk; do
        seen "$peer" "${phase}_pss" || continue
        peers=$((peers + 1))
        for k in pss cpu vol; do
          if awk -v q="$(median "${values[quilo.${phase}_$k]}")" -v p="$(median "${values[$peer.${phase}_$k]}")" 'BEGIN { exit !(q + 0 > p + 0) }'; then
            ok=0; worse+=("$peer ($k)")
          fi
        done
      done
      if [ "$peers" = 0 ]; then
        echo "- $phase: no peer was measured"
      else
        echo "- $phase: at or below every peer ($peers measured) in PSS, CPU and wake-ups (medians): $(verdict "$ok")${worse:+ (above: ${worse[*]})}"
      fi
      if seen bare_tray "${phase}_pss"; then
        echo "  - against the bare Qt tray: PSS $(median "${values[quilo.${phase}_pss]}") vs $(median "${values[bare_tray.${phase}_pss]}") MB ($(awk -v q="$(median "${values[quilo.${phase}_pss]}")" -v b="$(median "${values[bare_tray.${phase}_pss]}")" 'BEGIN { printf "%+.0f%%", (q / b - 1) * 100 }'); aim within +10%), CPU $(median "${values[quilo.${phase}_cpu]}") vs $(median "${values[bare_tray.${phase}_cpu]}") ms/min"
      fi
    done
    echo "- idle wake-ups: $(median "${values[quilo.idle_vol]}") a minute (goal ≤ 5 with the break timer on)"
  fi
  for name in quilo bare_tray; do
    for phase in idle after; do
      [ -n "${texts[$name.details.$phase]:-}" ] || continue
      echo
      echo "$name, $phase (last run): largest PSS contributors (the project's files relative to the checkout), then voluntary context switches by thread"
      echo '```'
      echo "${texts[$name.details.$phase]}"
      echo '```'
    done
  done
} | sed "s|$repo/||g" | tee "$run/report.md"
[ -n "$report" ] && cp "$run/report.md" "$report"
if [ -n "$readme" ]; then
  if grep -q '^<!-- measure-app: begin -->$' "$readme" && grep -q '^<!-- measure-app: end -->$' "$readme"; then
    awk -v report="$run/report.md" '
      /^<!-- measure-app: end -->$/ { while ((getline line < report) > 0) print line; skip = 0 }
      !skip { print }
      /^<!-- measure-app: begin -->$/ { skip = 1 }' "$readme" >"$run/readme" && cp "$run/readme" "$readme"
    say "the table in $readme is regenerated"
  else
    say "$readme has no measure-app markers: left alone"
  fi
fi
exit 0
