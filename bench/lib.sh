# Shared parts of the peer comparisons (bench/viewer_vs_less,
# bench/build_vs_gzip, bench/compare): the build folder, clocks, medians
# and ratios, the tmux pane both programs of a comparison run in, and the
# results file that bench/compare reads the figures from. Sourced, not run.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The build folder to measure: the argument, else $bench_root/build.
bench_build_dir() {
  local dir=${1:-$bench_root/build}
  (cd "$dir" 2>/dev/null && pwd) || echo "$dir"
}

# Builds the folder when it holds no selfdoc yet (a fresh checkout), so that
# one command gives the numbers. The build type is the project's default.
bench_ensure_built() {
  local dir=$1
  if [[ ! -x $dir/selfdoc || ! -x $dir/selfdoc-viewer ]]; then
    echo "building $dir ..." >&2
    cmake -S "$bench_root" -B "$dir" >/dev/null
    cmake --build "$dir" -j "$(nproc)" --target selfdoc selfdoc-viewer >/dev/null
  fi
}

# Bash's own clock, in microseconds: no process per reading.
now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# a / b with two decimals; "-" when b is 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; }

# The machine in a few words: CPU model and the number of CPUs.
machine_class() {
  local model
  model=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null)
  echo "${model:-unknown CPU}, $(nproc) CPUs"
}

# Appends "KEY VALUE" to $BENCH_RESULTS when it is set (bench/compare sets it).
bench_result() {
  [[ -n ${BENCH_RESULTS:-} ]] && echo "$1 $2" >>"$BENCH_RESULTS"
  return 0
}

# --- one tmux pane, 80 x 25, for the whole run --------------------------
# One server per run, so that its start-up is never timed: each measured
# program replaces the pane's program (respawn-pane).
bench_tmux_start() {
  bench_socket=$1
  tmx -f /dev/null new-session -d -s main -x 80 -y 25 -e LANG=C.UTF-8 -e TERM=tmux-256color -- sleep 100000
  tmx set-option -t main remain-on-exit on >/dev/null
}
bench_tmux_stop() { tmux -S "$bench_socket" kill-server 2>/dev/null || true; }
tmx() { tmux -S "$bench_socket" "$@"; }

# Starts the program in the pane, without the user's less settings.
start_pane() { tmx respawn-pane -k -t main -- env -u LESSOPEN -u LESSCLOSE -u LESS "$@"; }
idle_pane() {
  tmx respawn-pane -k -t main -- sleep 100000
  tmx clear-history -t main
}
pane_pid() { tmx display-message -p -t main '#{pane_pid}'; }

# Polls the pane until it shows the text (anywhere, or at the start of the
# given 1-based row); fails after 60 s.
wait_for() {
  local text=$1 row=${2:-} deadline=$(($(now_us) + 60000000)) screen line
  while :; do
    if [[ -n $row ]]; then
      line=$(tmx capture-pane -p -t main -S $((row - 1)) -E $((row - 1)) 2>/dev/null) || true
      [[ $line == "$text"* ]] && return 0
    else
      screen=$(tmx capture-pane -p -t main 2>/dev/null) || true
      [[ $screen == *"$text"* ]] && return 0
    fi
    [ "$(now_us)" -lt "$deadline" ] || { echo "bench: timed out waiting for: $text${row:+ on row $row}" >&2; return 1; }
  done
}

# Starts the program in the pane behind a small shell that waits for Enter
# before it becomes the program (exec, the same process): so the process's
# CPU time can be read just before the program starts, and what the pane
# spent on starting the shell is not the program's. The caller reads
# cpu_ns of pane_pid, then presses Enter (start_cued).
start_pane_cued() {
  tmx respawn-pane -k -t main -- sh -c 'read -r cue; exec "$@"' sh "$@"
  local pid deadline=$(($(now_us) + 60000000))
  # Asleep in its read once its state is S.
  while :; do
    pid=$(pane_pid)
    [[ -n $pid && $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) == S ]] && return 0
    [ "$(now_us)" -lt "$deadline" ] || { echo "bench: the pane's shell never waited" >&2; return 1; }
  done
}
start_cued() { tmx send-keys -t main Enter; }

# CPU time a process has spent so far (on any CPU, user and system), in ns:
# the first field of /proc/PID/schedstat.
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }

# Runs a command and prints its wall time in nanoseconds and its peak
# memory in kB (the most it held resident, as VmHWM counts it, from the
# kernel's account of the finished process, through GNU time). OUT=FILE
# sends its standard output there. Fails as the command does.
measure() {
  local start end peak=${TMPDIR:-/tmp}/selfdoc-bench-peak.$$
  [[ -x /usr/bin/time ]] || { echo "bench: /usr/bin/time is needed (Debian package time)" >&2; return 69; }
  start=$(now_us)
  /usr/bin/time -f %M -o "$peak" "$@" >"${OUT:-/dev/stdout}"
  end=$(now_us)
  echo "$(((end - start) * 1000)) $(tail -n 1 "$peak")"
  rm -f "$peak"
}

# Memory of a running process, in kB: the peak resident size (shared library
# pages included, as the kernel counts them) and the private part now.
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
anon_kb() { awk '/^RssAnon:/ { print $2 }' "/proc/$1/status"; }
