#!/usr/bin/env bash
# Start-up time of orthovig until its hooks are installed, and its resident memory with the
# bundled dictionary: idle, and after WORDS typed words. Runs on a private Xvfb with openbox
# and an xterm running `cat > /dev/null`.
#   bench/main/startup.sh [BUILD_DIR] [RUNS] [WORDS]
# "Hooks installed" is taken as the first moment the hot key Ctrl+Alt+P, pressed every
# 10 ms with the terminal active, brings the main window up (the hot-key hook goes in with
# the input hook). The window is shown before the hooks go in and takes the focus then, so
# the focus is given back to the terminal once, after that.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
words=${3:-10000}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox >/dev/null 2>&1 &
xterm -T bench-term -e sh -c 'cat > /dev/null' 2>/dev/null &
for _ in $(seq 200); do xdotool search --name '^bench-term$' >/dev/null 2>&1 && break; sleep 0.05; done
term=$(xdotool search --name '^bench-term$' | head -1)
mkdir -p "$work/run" "$work/config" && chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
export OV_DICT_PATH=$build/data OV_USER_PATH=$work OV_SOUND_PATH=$build/data/sounds

now_ms() { date +%s%3N; }
times=()
shown_times=()
for run in $(seq "$runs"); do
  xdotool windowactivate --sync "$term"
  start=$(now_ms)
  "$build/main/orthovig" >/dev/null 2>&1 &
  pid=$!
  # The window takes the focus by itself when it is first shown (before the hooks are in):
  # once it has it, the focus goes back to the terminal, and from then on only the hot key
  # brings the window up.
  until xdotool search --onlyvisible --name '^Orthovigil$' >/dev/null 2>&1; do sleep 0.005; done
  shown_times+=($(( $(now_ms) - start )))
  for _ in $(seq 100); do
    [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Orthovigil" ] && break
    sleep 0.005
  done
  xdotool windowactivate --sync "$term" 2>/dev/null
  while :; do
    xdotool key ctrl+alt+p
    [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Orthovigil" ] && break
    sleep 0.01
  done
  times+=($(( $(now_ms) - start )))
  if [ "$run" -lt "$runs" ]; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
shown_sorted=($(printf '%s\n' "${shown_times[@]}" | sort -n))
echo "start-up to window shown: median ${shown_sorted[$((runs / 2))]} ms (runs: ${shown_times[*]} ms)"
echo "start-up to hooks installed: median ${sorted[$((runs / 2))]} ms (runs: ${times[*]} ms)"
rss() { awk '/VmRSS/ {print int($2 / 1024) " MB"}' "/proc/$pid/status"; }
xdotool windowactivate --sync "$term"
sleep 1
echo "resident memory, idle: $(rss)"
text=$(shuf -n "$words" -r /usr/share/dict/american-english | tr '\n' ' ')
xdotool type --delay 0 "$text"
echo "resident memory after $words typed words: $(rss)"
kill "$pid"
