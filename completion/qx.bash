# bash completion for qx. Commands come from "qx help", a command's
# subcommands and options from its own --help, so the completion follows the
# qx it completes. File names where nothing else fits.
#
# In a command's --help, subcommands are the first words of the usage line's
# alternatives ("dump FILE | create FILE ...") and the lines of a
# "subcommands:" block. An option written on a subcommand's own line (or in
# its alternative) belongs to that subcommand; every other option belongs to
# the command.

# _qx_words subs|opts [SUBCOMMAND] < HELP: the subcommands, or the options
# that fit after SUBCOMMAND (none: the command's own).
_qx_words() {
  awk -v want="$1" -v chosen="${2:-}" '
    function options(text, keep,   n, tok, i) {
      n = split(text, tok, /[][ |,()]+/)
      for (i = 1; i <= n; i++) if (keep && tok[i] ~ /^--[a-z][a-z0-9-]*$/) found[tok[i]] = 1
    }
    # The subcommand words a line of the help starts with ("a|b|c rest").
    function line_subs(line,   first, n, w, i, hit) {
      if (line !~ /^  [a-z][a-z|-]*( |$)/) return 0
      first = line; sub(/^  /, "", first); sub(/ .*$/, "", first)
      n = split(first, w, /\|/); hit = 0
      for (i = 1; i <= n; i++) if (w[i] in subs) { hit = 1; if (w[i] == chosen) own = 1 }
      return hit
    }
    { lines[NR] = $0 }
    END {
      usage = lines[1]
      sub(/^usage: qx [^ ]+ ?/, "", usage)
      sub(/   .*$/, "", usage)                          # the description after the usage
      sub(/  +[a-z(].*$/, "", usage)
      n = split(usage, alt, / \| /)
      for (i = 1; i <= n; i++) {
        w = alt[i]; sub(/^\[/, "", w); sub(/ .*$/, "", w); sub(/\]$/, "", w)
        first[i] = w
        if (w ~ /^[a-z][a-z-]*$/) subs[w] = 1
      }
      block = 0
      for (l = 2; l <= NR; l++) {
        if (lines[l] ~ /^subcommands:/) { block = 1; continue }
        if (lines[l] ~ /^$/) block = 0
        if (block && lines[l] ~ /^  [a-z][a-z|-]*( |$)/) {
          w = lines[l]; sub(/^  /, "", w); sub(/ .*$/, "", w)
          m = split(w, parts, /\|/)
          for (j = 1; j <= m; j++) subs[parts[j]] = 1
        }
      }
      if (want == "subs") { for (w in subs) print w; exit }
      for (i = 1; i <= n; i++) options(alt[i], !(first[i] in subs) || first[i] == chosen)
      for (l = 2; l <= NR; l++) {
        own = 0
        mine = line_subs(lines[l])
        options(lines[l], !mine || own)
      }
      for (o in found) print o
    }' | sort -u
}

_qx() {
  local cur=${COMP_WORDS[COMP_CWORD]} qx=${COMP_WORDS[0]} words help
  if [ "$COMP_CWORD" -eq 1 ]; then
    words="help --help --version $("$qx" help 2>/dev/null | awk '$1 == "qx" {print $2}')"
  elif [ "${COMP_WORDS[1]}" = help ]; then
    [ "$COMP_CWORD" -eq 2 ] && words=$("$qx" help 2>/dev/null | awk '$1 == "qx" {print $2}')
  else
    help=$("$qx" help "${COMP_WORDS[1]}" 2>/dev/null)
    # Options to a dash, subcommands at the first argument, else file names.
    if [[ $cur == -* ]]; then
      local chosen=
      if [ "$COMP_CWORD" -gt 2 ] && _qx_words subs <<<"$help" | grep -qxF -- "${COMP_WORDS[2]}"; then
        chosen=${COMP_WORDS[2]}
      fi
      words="--help $(_qx_words opts "$chosen" <<<"$help")"
    elif [ "$COMP_CWORD" -eq 2 ]; then
      words=$(_qx_words subs <<<"$help")
    fi
  fi
  COMPREPLY=($(compgen -W "$words" -- "$cur"))
}
complete -o default -F _qx qx
