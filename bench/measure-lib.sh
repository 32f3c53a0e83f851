# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# What measure-app.sh and measure-wayland.sh share, sourced by both: a process tree, its memory by
# mapped file and its threads' wake-ups from /proc, and the report's medians with their ranges.
# thread_rates reads the caller's `idle` (the interval in seconds); cell reads its `values`.

tree() {  # the PID and all its descendants
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 } END {
      found[root] = 1; print root
      do { more = 0; for (p in parent) if (!(p in found) && (parent[p] in found)) { found[p] = 1; print p; more = 1 } } while (more)
    }'
}
# The largest contributors to a process tree's PSS, by mapped file ([anon] for the heap and such).
pss_by_mapping() {
  local pid
  for pid in $(tree "$1"); do cat "/proc/$pid/smaps" 2>/dev/null; done | awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "") ? "[anon]" : $6; for (i = 7; i <= NF; i++) name = name " " $i; next }
    /^Pss:/ { pss[name] += $2 }
    END { for (n in pss) printf "%8.1f MB  %s\n", pss[n] / 1024, n }' | sort -rn | awk -v n="${2:-15}" 'NR <= n'
}
threads() {  # "pid/tid name voluntary-switches" for every thread of the tree under $1
  local pid t
  for pid in $(tree "$1"); do
    for t in /proc/"$pid"/task/*; do
      # A thread (or the whole process) may end meanwhile.
      awk -v id="$pid/${t##*/}" '/^Name:/ {n = $2} /^voluntary_ctxt_switches/ {print id, n, $2}' "$t/status" 2>/dev/null || true
    done
  done
}
# Voluntary context switches per minute by thread between two `threads` listings.
# shellcheck disable=SC2154  # idle: the caller's interval
thread_rates() {
  awk -v s="$idle" 'NR == FNR { a[$1] = $3; next } { printf "%8.0f /min  %s %s\n", ($3 - a[$1]) * 60 / s, $2, $1 }' "$1" "$2" | sort -rn
}

median() {  # the median of the numbers in $1 (-1 means "not seen"); empty when none
  tr ' ' '\n' <<<"$1" | awk 'NF && $1 >= 0' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit; m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'
}
cell() {  # "median (min–max)" of values[$1.$2], with $3 decimals; "–" when there is nothing
  local list=${values[$1.$2]:-} m
  m=$(median "$list")
  [ -n "$m" ] || { echo "–"; return; }
  tr ' ' '\n' <<<"$list" | awk -v m="$m" -v d="${3:-1}" 'NF && $1 >= 0 { if (n == 0 || $1 < lo) lo = $1; if (n == 0 || $1 > hi) hi = $1; n++ }
    END { f = "%." d "f"; if (lo == hi) printf f, m; else printf f " (" f "–" f ")", m, lo, hi }'
}
same() { tr ' ' '\n' <<<"$1" | awk 'NF' | sort | uniq -c | awk '{ printf "%s%s", (NR > 1 ? ", " : ""), ($1 > 1 ? $2 " ×" $1 : $2) }'; }
