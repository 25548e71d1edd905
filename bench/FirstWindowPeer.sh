#!/bin/sh
# The program's splash and main window beside LibreOffice Calc's first
# window, from process start, under the X server of $DISPLAY (an Xvfb of its
# own: Xvfb :N -screen 0 1280x1024x24). Runs alternate between the two,
# pinned to two cores; prints each run and the medians in milliseconds, with
# the load before and after. Calc keeps a profile of its own in a temporary
# folder, made by one untimed run first.
#   bench/FirstWindowPeer.sh <build folder> [runs] [cores]
set -eu
BUILD=$1
RUNS=${2:-7}
CORES=${3:-6,7}
TIMER="$BUILD/bench/FirstWindowTime"
PROGRAM="$BUILD/src/app/quillorane"
PROFILE=$(mktemp -d)
trap 'rm -rf "$PROFILE"' EXIT
CALC="libreoffice -env:UserInstallation=file://$PROFILE --calc"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
taskset -c "$CORES" "$TIMER" 60 $CALC >/dev/null 2>&1 || true
ours="" ours_main="" calc=""
i=0
while [ "$i" -lt "$RUNS" ]; do
  set -- $(taskset -c "$CORES" "$TIMER" 20 "$PROGRAM" 2>/dev/null)
  ours="$ours $1" ours_main="$ours_main $2"
  set -- $(taskset -c "$CORES" "$TIMER" 20 $CALC 2>/dev/null)
  calc="$calc $1"
  i=$((i + 1))
done
median() { printf '%s\n' $1 | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo "splash:      $ours"
echo "main window: $ours_main"
echo "Calc:        $calc"
echo "medians: splash $(median "$ours") ms, main window $(median "$ours_main") ms, Calc $(median "$calc") ms"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
