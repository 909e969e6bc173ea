# The idle program costs nothing: with the main window and one document open and no input,
# the program's CPU time over 5 s (its threads' time on a core, from /proc) is reported. A
# report, not a timed test: only an absurd figure (over 2.5 s of CPU in 5 s) fails the run.
# The key that answered the first-run question may still be held in the server when the box
# went at its press (the release then found no window): released here, so that no repeating
# key types into the document while the program is measured.
xdotool keyup Return 2>/dev/null || true
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "x11 program: ended before the idle measurement"; exit 1; }
# CPU time in nanoseconds, summed over the program's threads (the clock ticks of /proc's stat
# count in steps of 10 ms, too coarse for an idle program).
idle_cpu_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }
before=$(idle_cpu_ns)
sleep 5
after=$(idle_cpu_ns)
idle_ms=$(( (after - before) / 1000000 ))
echo "x11 program: idle for 5 s, the program used $idle_ms ms of CPU ($(awk -v ms="$idle_ms" 'BEGIN { printf "%.2f", ms / 50 }') % of a core; goal under 0.2 %)"
if [ "$idle_ms" -gt 2500 ]; then
  echo "x11 program: the idle program used $idle_ms ms of CPU in 5 s (more than half a core)"
  kill -9 "$pid"
  exit 1
fi
