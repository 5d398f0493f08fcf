#!/usr/bin/env bash
# Start-up time of orthovig until its hooks are installed, and its resident memory with the
# bundled dictionary: idle, and after WORDS typed words. Runs on a private Xvfb with openbox
# and an xterm running `cat > /dev/null`.
#   bench/main/startup.sh [BUILD_DIR] [RUNS] [WORDS]
# Every start is measured two ways, both from the moment the program is started:
#  - from outside, by bench_startup_probe (one X client; no helper process runs between two
#    looks): "window shown" when the window is viewable, "hooks installed" when the hot key
#    Ctrl+Alt+P, pressed every 5 ms with the terminal active, brings the window up (the
#    hot-key hook goes in with the input hook). The window takes the focus by itself when it
#    is first shown, before the hooks are in, so the probe gives the focus back to the
#    terminal once, after that, and only then presses the key;
#  - from inside, by the program's own milestones (OV_TRACE_STARTUP=1): main() entered, the
#    window shown (asked of the window system) and first painted, the dictionary open, the
#    hooks installed.
# The start-up logo is switched off (LogoDisplayTime 0 in user.ini): the goal is stated
# without it. BENCH_LOGO=1 keeps the default of a fresh user, whose logo flashes for 2 ms.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
words=${3:-10000}
probe=$build/bench/main/bench_startup_probe
[ -x "$probe" ] || { echo "startup.sh: $probe is missing (build the target bench_startup_probe)" >&2; exit 2; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
# openbox's configuration that leaves the focus where it is when a window appears.
cat > "$work/rc-nofocus.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>no</focusNew></focus>
</openbox_config>
XML
wm=
start_wm() {  # start_wm [OPENBOX ARGUMENTS]: (re)starts the window manager
  if [ -n "$wm" ]; then kill "$wm"; wait "$wm" 2>/dev/null || true; fi
  openbox "$@" >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
}
start_wm  # the default configuration: new windows get the focus
xterm -T bench-term -e sh -c 'cat > /dev/null' 2>/dev/null &
for _ in $(seq 200); do xdotool search --name '^bench-term$' >/dev/null 2>&1 && break; sleep 0.05; done
term=$(xdotool search --name '^bench-term$' | head -1)
mkdir -p "$work/run" "$work/config/orthovigil" && chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
export OV_DICT_PATH=$build/data OV_USER_PATH=$work OV_SOUND_PATH=$build/data/sounds
export OV_TRACE_STARTUP=1
cd "$work"  # what the program may write in its current folder (a crash log) goes with it
if [ "${BENCH_LOGO:-0}" != 1 ]; then
  printf '[PM_ControlPanel]\nLogoDisplayTime = "0"\n' > "$work/config/orthovigil/user.ini"
fi

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
report() { local what=$1; shift; echo "$what: median $(median "$@") ms (runs: $* ms)"; }
# Milestone $1 of the trace in ms after the start (its first line).
at() { awk -v s="$start" -v m="$1" '$1 == "orthovig-startup" && $2 == m {printf "%d", ($3 - s) * 1000; exit}' "$work/trace"; }
# measure [--refocus]: RUNS starts, leaving the last one running ($pid)
pid=
measure() {
  shown=() hooks=() in_main=() in_qt=() in_settings=() in_shown=() in_painted=() in_dict=() in_hooks=()
  local run
  for run in $(seq "$runs"); do
    "$probe" "$@" "$term" "$build/main/orthovig" >"$work/out" 2>"$work/trace" || {
      echo "startup.sh: run $run failed: $(cat "$work/out" "$work/trace")" >&2; exit 1; }
    read -r _ start _ s _ h _ pid < <(grep '^start ' "$work/out")
    shown+=("${s%.*}") hooks+=("${h%.*}")
    in_main+=("$(at main)") in_qt+=("$(at qapplication)") in_settings+=("$(at settings)")
    in_shown+=("$(at window-shown)") in_painted+=("$(at window-painted)")
    in_dict+=("$(at dictionary-open)") in_hooks+=("$(at hooks-installed)")
    # The hot key cannot bring the window up before the hooks are in: an earlier answer
    # means the window took the focus by itself, and the run measured nothing.
    if [ -n "${in_hooks[-1]}" ] && [ "${hooks[-1]}" -lt "${in_hooks[-1]}" ]; then
      echo "startup.sh: run $run: window active before the hooks were in" >&2; exit 1
    fi
    # The program is the probe's child: wait here until it has ended (or is a zombie), so
    # the next start finds neither its single-instance block nor its window and key grabs.
    if [ "$run" -lt "$runs" ] || [ "${1:-}" = --refocus ]; then
      kill "$pid"
      while [ -e "/proc/$pid" ] && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; do sleep 0.01; done
    fi
  done
}

echo "$runs starts$([ "${BENCH_LOGO:-0}" = 1 ] && echo ", with the logo") each, timed from the moment the program is started"
measure --refocus
echo "window manager that gives new windows the focus (the terminal takes it back once):"
report "  outside: window shown" "${shown[@]}"
report "  outside: hot key works" "${hooks[@]}"
report "  inside: hooks installed" "${in_hooks[@]}"
start_wm --config-file "$work/rc-nofocus.xml"
measure
echo "window manager that leaves the focus in the terminal:"
report "  outside: window shown" "${shown[@]}"
report "  outside: hot key works (start-up to hooks installed)" "${hooks[@]}"
report "  inside: main() entered" "${in_main[@]}"
report "  inside: Qt started" "${in_qt[@]}"
report "  inside: settings read" "${in_settings[@]}"
report "  inside: window shown" "${in_shown[@]}"
report "  inside: window painted" "${in_painted[@]}"
report "  inside: dictionary open" "${in_dict[@]}"
report "  inside: hooks installed" "${in_hooks[@]}"
rss() { awk '/VmRSS/ {print int($2 / 1024) " MB"}' "/proc/$pid/status"; }
xdotool windowactivate --sync "$term"
sleep 1
echo "resident memory, idle: $(rss)"
text=$(shuf -n "$words" -r /usr/share/dict/american-english | tr '\n' ' ')
xdotool type --delay 0 "$text"
echo "resident memory after $words typed words: $(rss)"
kill "$pid"
