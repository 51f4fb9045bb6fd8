#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds a component against it,
# once with pkg-config and once with find_package. Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/qx/qxvcomn.h lib/libqxvcomn.so lib/pkgconfig/qxvcomn.pc lib/cmake/qxvcomn/qxvcomnConfig.cmake \
         bin/qx bin/qxmsgc share/qxvcomn/msg/FAC001.dat; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
# Installed binaries carry no path of the build tree: nothing there is
# searched or loaded once installed (debug information aside, which packages
# strip into their own files).
for f in bin/qx bin/qxmsgc lib/libqxvcomn.so; do
  strip -o "$prefix/stripped" "$prefix/$f"
  if strings "$prefix/stripped" | grep -F -q "$build"; then
    echo "installed $f holds the build path $build:"; strings "$prefix/stripped" | grep -F "$build"; exit 1
  fi
done
rm -f "$prefix/stripped"
unset DPATH QX_LOGICALS_FILE

# pkg-config: the .pc file names the configured prefix, so point it at this one.
cc -o "$prefix/pc_consumer" "$src/tests/headers/consumer/consumer.c" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --define-variable=prefix="$prefix" --cflags --libs qxvcomn) \
  -Wl,-rpath,"$prefix/lib"
# Without DPATH the library finds its own catalogues where it was installed.
"$prefix/pc_consumer" | grep -q "NORMAL" || { echo "consumer without DPATH printed no message"; exit 1; }
export DPATH="$prefix/share/qxvcomn/msg"

"$prefix/pc_consumer" | grep -q "NORMAL" || { echo "pkg-config consumer printed no message"; exit 1; }

# Ninja: the generator the project installs (a fresh machine has no make).
cmake -S "$src/tests/headers/consumer" -B "$prefix/cm" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/cm" >/dev/null
"$prefix/cm/consumer" | grep -q "NORMAL" || { echo "CMake consumer printed no message"; exit 1; }
# The installed qx finds the installed catalogues beside itself.
DPATH= ; unset DPATH
"$prefix/bin/qx" msg 0x08028011 | grep -q NORMAL || { echo "installed qx printed no message"; exit 1; }
# A component's own facility below 100 compiled with the installed message
# sources into one FAC001.dat, as the README shows; the library's messages
# stay found beside the component's.
mkdir "$prefix/agent"
printf '.FACILITY AGENT 50\n.SEVERITY INFORMATIONAL\n.BASE 1\nHELLO agent is up\n.END\n' > "$prefix/agent/agent.msg"
src_dir=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --define-variable=prefix="$prefix" --variable=msgsrcdir qxvcomn)
"$prefix/bin/qxmsgc" -o "$prefix/agent/FAC001.dat" "$prefix/agent/agent.msg" "$src_dir"/fac0[0-9][0-9]_*.msg
DPATH="$prefix/agent;$prefix/share/qxvcomn/msg" "$prefix/bin/qx" msg 0x0832800B | grep -q "agent is up" \
  || { echo "component facility not found in the combined FAC001.dat"; exit 1; }
DPATH="$prefix/agent;$prefix/share/qxvcomn/msg" "$prefix/bin/qx" msg 0x08028011 | grep -q NORMAL \
  || { echo "library facility lost from the combined FAC001.dat"; exit 1; }
echo "install: headers, libraries, pkg-config, CMake package, qx and catalogues work"
