#!/usr/bin/env bash
# The main job: installs what the build needs, builds tvk-host with the adapter and the runtime
# tree (normal build in build/), points the applet variables at the sample applets, lists the
# channels and grabs images from a GigE Vision and a GenICam channel into build/images/gige/ and
# build/images/genicam/.
#   scripts/run.sh                   that
#   scripts/run.sh <arguments>       tvk-host <arguments> in the same set-up instead, for example
#                                    scripts/run.sh features 0
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_linux_build_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQT_WERROR=ON -DQT_SANITIZE= >/dev/null
build_tool() { cmake --build build -j "$(jobs)" --target tvk-host; }
# When tvk-host's own output is asked for, the build shows its output only when it fails.
if [ $# -gt 0 ]; then
  output=$(build_tool 2>&1) || { echo "$output" >&2; exit 1; }
else
  build_tool
fi

runtime=$PWD/build/runtime
tool=$runtime/bin/tvk-host
# Board 0 is the inventory's GigE Vision board, board 1 its GenICam board; a variable already set
# is kept.
export QUOR_TALVEK_APPLET_0=${QUOR_TALVEK_APPLET_0:-$runtime/applets/single-area-gray.dsg}
export QUOR_TALVEK_APPLET_1=${QUOR_TALVEK_APPLET_1:-$runtime/applets/dual-process-rgb.dsg}
# The adapter's log goes to a file unless told otherwise: its level-5 lines name every failure
# that tvk-host meets, also the expected one at the end of the channel list.
export TRACE_HUB_FILE=${TRACE_HUB_FILE:-$PWD/build/tvk-host-trace.log}

if [ $# -gt 0 ]; then
  exec "$tool" "$@"
fi

echo "== tvk-host channels"
"$tool" channels
images=$PWD/build/images
# Only the folders that this job writes are emptied: others there, from grabs by hand, stay.
rm -rf "$images/gige" "$images/genicam"
echo "== tvk-host grab 0 (GigE Vision board, gray)"
"$tool" grab 0 --count 5 --out "$images/gige"
echo "== tvk-host grab 1 (GenICam board, RGB)"
"$tool" grab 1 --count 5 --out "$images/genicam"
echo "== the images are in $images:"
ls "$images/gige" "$images/genicam"
echo "== the adapter's log is in $TRACE_HUB_FILE"
