# The idle program costs nothing: with the main window and one document open and no input,
# the program's CPU time over 5 s (user + system, from /proc) is reported. A report, not a
# timed test: only an absurd figure (over 2.5 s of CPU in 5 s) fails the run.
# The key that answered the first-run question may still be held in the server when the box
# went at its press (the release then found no window): released here, so that no repeating
# key types into the document while the program is measured.
xdotool keyup Return 2>/dev/null || true
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "x11 program: ended before the idle measurement"; exit 1; }
idle_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(idle_cpu_ticks)
sleep 5
after=$(idle_cpu_ticks)
idle_ms=$(( (after - before) * 1000 / hz ))
echo "x11 program: idle for 5 s, the program used $idle_ms ms of CPU"
if [ "$idle_ms" -gt 2500 ]; then
  echo "x11 program: the idle program used $idle_ms ms of CPU in 5 s (more than half a core)"
  kill -9 "$pid"
  exit 1
fi
