#!/bin/bash
# Runs every benchmark program named on the command line, one after another, each with its table
# as it goes, and then prints together the figure lines of all of them that name a goal
# ("<path>: <ratio> (goal ...)"). A program named as xvfb:<path> runs on its own full-HD X server.
# A program that fails is named among those lines and the others still run; the exit status is
# then non-zero. BENCH_CPUS, when set, pins every program to those cores (taskset -c). Each
# program's table ends with the seconds it took, and the list with the whole run's.
set -u

pin=()
if [ -n "${BENCH_CPUS:-}" ]; then
    pin=(taskset -c "$BENCH_CPUS")
fi
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" env SDL_VIDEODRIVER=x11)

figures=$(mktemp)
output=$(mktemp)
trap 'rm -f "$figures" "$output"' EXIT
status=0
for entry in "$@"; do
    program=${entry#xvfb:}
    runner=("${pin[@]}")
    if [ "$program" != "$entry" ]; then
        runner=("${xvfb[@]}" "${pin[@]}")
    fi
    echo "== $(basename "$program")"
    began=$SECONDS
    "${runner[@]}" "$program" --benchmark_counters_tabular=true 2>&1 | tee "$output"
    code=${PIPESTATUS[0]}
    echo "== $(basename "$program"): $((SECONDS - began)) s"
    grep -w 'goal' "$output" >>"$figures"
    if [ "$code" -ne 0 ]; then
        echo "$(basename "$program"): failed, exit status $code (goal: runs to its end)" >>"$figures"
        status=1
    fi
done

echo
echo "== Every figure against its goal"
cat "$figures"
echo "== $# programs in $SECONDS s"
exit "$status"
