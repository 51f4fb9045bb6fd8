#!/usr/bin/env bash
# Runs qx's bash completion as bash would: the command, a subcommand, an
# option. Usage: check-completion.sh QX COMPLETION_FILE
set -euo pipefail
qx=$1
. "$2"
complete -p qx | grep -q -- '-F _qx' || { echo "qx has no completion function"; exit 1; }
# complete WORDS...: what the completion offers for the last word.
complete_words() {
  COMP_WORDS=("$qx" "$@")
  COMP_CWORD=$(($# ))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _qx
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
status=0
expect() {
  local want=$1; shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || { echo "qx $*<TAB>: expected '$want', got '$got'"; status=1; }
}
expect "msg " ms
expect "--help " nosuchcommand --
expect "--help --list " msg --
if "$qx" help | grep -q '^  qx rdw '; then
  expect "append create dump " rdw ""
  expect "--csv " rdw dump f.rdw --cs
fi
exit $status
