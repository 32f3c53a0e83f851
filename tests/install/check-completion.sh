#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of quilo inside bash-completion's framework: what each partly typed line
# offers.
# Usage: check-completion.sh COMPLETION_FILE
set -uo pipefail
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "check-completion: bash-completion is not installed (scripts/install-deps)"; exit 77; }
# shellcheck disable=SC1090
source "$framework"
source "$1"

failures=0
# expect "LINE" "OFFERED WORDS": the completion of the line's last word (empty after a space).
expect() {
  local line=$1 wanted=$2
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  _quilo quilo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  if [ "$got" != "$wanted" ]; then
    echo "check-completion: \"$line\" offers \"$got\", not \"$wanted\"" >&2
    failures=$((failures + 1))
  fi
}

expect "quilo " "break brightness eye-relief popover preferences quit status warmth"
expect "quilo b" "break brightness"
expect "quilo --" "--help --session --version"
expect "quilo --session " "gnome kde wlroots x11"
expect "quilo --session x11 eye" "eye-relief"
expect "quilo eye-relief " "off on toggle"
expect "quilo break s" "skip snooze status"
expect "quilo warmth a" "auto"
expect "quilo brightness +" "+6%"
expect "quilo brightness 50% " ""
expect "quilo quit " ""
[ "$failures" -eq 0 ] && echo "check-completion: every line completes as expected"
exit $((failures > 0))
