#!/usr/bin/env bash
# Compares what a shared library exports with the names its public headers
# declare with QX_API.
# Usage: check-exports.sh LIBRARY HEADER_DIR   (the library: every header but
#                                               the sibling services' qxv*.h)
#        check-exports.sh LIBRARY HEADER...    (a service: its own header)
set -euo pipefail
lib=$1
shift
headers=("$@")
declared=$(python3 - "${headers[@]}" <<'PY'
import re, sys, pathlib
names = set()
files = []
for arg in map(pathlib.Path, sys.argv[1:]):
    files += sorted(arg.glob("*.h")) if arg.is_dir() else [arg]
for h in files:
    text = re.sub(r"/\*.*?\*/", " ", h.read_text(), flags=re.S)
    text = re.sub(r"^\s*#.*$", " ", text, flags=re.M)  # the macro's own definition
    for decl in re.findall(r"\bQX_API\b([^;{]*)", text):
        m = re.search(r"(\w+)\s*\(", decl)          # a function
        if not m:
            m = re.search(r"(\w+)\s*(\[[^\]]*\])?\s*$", decl.strip())  # a data object
        if m:
            names.add(m.group(1))
print("\n".join(sorted(names)))
PY
)
# Only the names the library defines itself: functions (T) and data (D, B).
# AddressSanitizer adds an __odr_asan.NAME indicator beside each exported data object.
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' \
  | grep -v '^__odr_asan\.' | sort -u)
missing=$(comm -23 <(echo "$declared" | sort -u) <(echo "$exported"))
extra=$(comm -13 <(echo "$declared" | sort -u) <(echo "$exported"))
# Names of the sibling services' headers are exported by those libraries.
if [ -d "${headers[0]}" ]; then
  services=$(for h in "${headers[0]}"/qxv*.h; do grep -ho 'QX_API[^(]*(' "$h" | grep -o '[A-Za-z_0-9]*($' | tr -d '('; done | sort -u)
  missing=$(comm -23 <(echo "$missing" | sed '/^$/d') <(echo "$services"))
fi
status=0
if [ -n "$missing" ]; then echo "declared but not exported:"; echo "$missing"; status=1; fi
if [ -n "$extra" ]; then echo "exported but not declared:"; echo "$extra"; status=1; fi
[ $status -eq 0 ] && echo "exports match the headers ($(echo "$exported" | wc -l) names)"
exit $status
