#!/usr/bin/env bash
# Checks every #include of the tree against the layers of ARCHITECTURE.md:
# a file may include from its own layer and the layers below, never above.
# Inside the library, a family includes of another family (common aside)
# only the one header that family offers, <family>/<family>_internal.h.
#   check-layers.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The table's rows: "| N | `folder` `folder` | ... |" -> "folder N" lines.
layers=$(awk -F'|' '/^\| *[0-9]+ *\|/ {
  n = $2; gsub(/ /, "", n)
  rest = $3
  while (match(rest, /`[^`]+`/)) { print substr(rest, RSTART + 1, RLENGTH - 2), n; rest = substr(rest, RSTART + RLENGTH) }
}' ARCHITECTURE.md)
[ -n "$layers" ] || { echo "check-layers: no layer table in $root/ARCHITECTURE.md" >&2; exit 2; }
status=0
while read -r folder _; do
  [ -d "$folder" ] || { echo "ARCHITECTURE.md names $folder, which does not exist"; status=1; }
done <<<"$layers"

# Every source file, then every include line as "file<TAB>included text".
files=$(find include src services tools -type f \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) | sort)
includes=$(grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files |
  sed 's/^\([^:]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1\t\2/')

awk -F'\t' -v layers="$layers" -v files="$files" '
  function layer_of(path,   i) {
    for (i = 1; i <= nfolders; i++)
      if (index(path, folder[i] "/") == 1) return level[i]
    return ""
  }
  function normal(path,   n, parts, out, i, m) {  # folds "dir/../" and "./"
    n = split(path, parts, "/"); m = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "." || parts[i] == "") continue
      if (parts[i] == ".." && m > 0) { m--; continue }
      out[++m] = parts[i]
    }
    path = out[1]
    for (i = 2; i <= m; i++) path = path "/" out[i]
    return path
  }
  BEGIN {
    n = split(layers, rows, "\n")
    for (i = 1; i <= n; i++) { split(rows[i], f, " "); folder[++nfolders] = f[1]; level[nfolders] = f[2] }
    n = split(files, list, "\n")
    for (i = 1; i <= n; i++) known[list[i]] = 1
    nroots = split("include src services tools", roots, " ")
  }
  {
    file = $1; inc = $2; from = layer_of(file)
    if (from == "") next
    dir = file; sub(/\/[^\/]*$/, "", dir)
    target = normal(dir "/" inc)
    for (r = 1; !(target in known) && r <= nroots; r++) target = normal(roots[r] "/" inc)
    if (!(target in known)) next  # a system or generated header
    checked++
    to = layer_of(target)
    if (to != "" && to + 0 > from + 0) {
      printf "%s (layer %s) includes %s (layer %s), a layer above it\n", file, from, target, to
      bad = 1
    }
    if (split(file, fp, "/") > 2 && split(target, tp, "/") == 3 && fp[1] == "src" && tp[1] == "src" &&
        tp[2] != fp[2] && tp[2] != "common" && tp[3] != tp[2] "_internal.h") {
      printf "%s includes %s: family %s offers only %s/%s_internal.h\n", file, target, tp[2], tp[2], tp[2]
      bad = 1
    }
  }
  END {
    if (!bad) printf "every include runs to its own layer or one below, and to another family only through its internal header (%d includes)\n", checked
    exit bad
  }' <<<"$includes" || status=1
exit "$status"
