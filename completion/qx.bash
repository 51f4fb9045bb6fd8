# bash completion for qx. Commands come from "qx help", a command's
# subcommands and options from its own usage and help, so the completion
# follows the qx it completes. File names where nothing else fits.

# The subcommands (want=subs) or options (want=opts) of a command's help text.
_qx_words() {
  awk -v want="$1" '
    /^usage: qx / {
      usage = $0
      sub(/^usage: qx [^ ]+ /, "", usage)
      sub(/   .*$/, "", usage)                        # the description after the usage
      n = split(usage, alt, / \| /)
      for (i = 1; want == "subs" && i <= n; i++) {
        w = alt[i]; sub(/^\[/, "", w); sub(/ .*$/, "", w)
        if (w ~ /^[a-z][a-z-]*$/) print w
      }
      m = split(usage, tok, /[][ |]+/)
      for (i = 1; want == "opts" && i <= m; i++) if (tok[i] ~ /^--[a-z-]+$/) print tok[i]
      next
    }
    want == "subs" && /^  [a-z][a-z|-]*( |$)/ {
      n = split($1, sub_, /\|/)
      for (i = 1; i <= n; i++) print sub_[i]
    }' | sort -u
}

_qx() {
  local cur=${COMP_WORDS[COMP_CWORD]} qx=${COMP_WORDS[0]} words
  if [ "$COMP_CWORD" -eq 1 ]; then
    words="help $("$qx" help 2>/dev/null | awk '$1 == "qx" {print $2}')"
  elif [ "${COMP_WORDS[1]}" = help ]; then
    [ "$COMP_CWORD" -eq 2 ] && words=$("$qx" help 2>/dev/null | awk '$1 == "qx" {print $2}')
  else
    # Options to a dash, subcommands at the first argument, else file names.
    if [[ $cur == -* ]]; then
      words="--help $("$qx" help "${COMP_WORDS[1]}" 2>/dev/null | _qx_words opts)"
    elif [ "$COMP_CWORD" -eq 2 ]; then
      words=$("$qx" help "${COMP_WORDS[1]}" 2>/dev/null | _qx_words subs)
    fi
  fi
  COMPREPLY=($(compgen -W "$words" -- "$cur"))
}
complete -o default -F _qx qx
