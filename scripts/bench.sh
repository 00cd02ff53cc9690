#!/usr/bin/env bash
# Runs the benchmarks side by side, ours against the tool a user would
# otherwise reach for, in one run on this machine, and prints the table
# (Markdown), which it also writes into docs/benchmarks.md with the machine
# it ran on.
#   scripts/bench.sh [--quick]    (--quick: shorter runs, a 2 s idle window)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[[ ${1:-} == --quick ]] && quick=1
idle_seconds=10
min_time=()
if ((quick)); then
  idle_seconds=2
  min_time=(--benchmark_min_time=0.05)
fi

scripts/install-deps.sh
build=$PWD/build-bench
cmake -S . -B "$build" -G Ninja -DQBX_TESTS=ON -DQBX_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target \
  ansi_emulator_benchmark libvterm_benchmark door_benchmark plain_copy_benchmark open_pack_benchmark \
  fossil_benchmark door_bench do_nothing pakshow doorhost pkunzip_exe applyform packedit demo-door >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

program() {  # the path of a built program, wherever its folder puts it
  local found
  found=$(find "$build/bin" "$build/benchmarks" "$build/bench" -maxdepth 1 -type f -name "$1" 2>/dev/null | head -1)
  [[ -n $found ]] || { echo "bench: $1 is not built" >&2; exit 1; }
  echo "$found"
}

# One Google Benchmark, as JSON in $work/<name>.json.
run_benchmark() {  # name program filter
  echo "== $1" >&2
  "$(program "$2")" --benchmark_filter="^$3(/|\$)" --benchmark_format=json "${min_time[@]}" >"$work/$1.json" 2>"$work/$1.err" ||
    { cat "$work/$1.err" >&2; exit 1; }
}

field() {  # json-file name: the first value of that name, or empty
  grep -m1 "\"$2\":" "$1" | sed -e 's/.*": *//' -e 's/[",]//g' || true
}

skipped() { grep -q '"error_occurred": true' "$1"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3g", a / b; else print "-" }'; }
mbs() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 |"); }

# The ANSI emulator against libvterm, on the same art into 80x25: in turn,
# the best of three runs each, as other work on the machine only slows a run.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
ours=0
theirs=0
for round in $(seq "$((quick ? 1 : 3))"); do
  run_benchmark ours-ansi ansi_emulator_benchmark BM_AnsiWriteRealArt
  run_benchmark libvterm libvterm_benchmark BM_LibvtermRealArt
  skipped "$work/ours-ansi.json" || skipped "$work/libvterm.json" && break
  ours=$(best "$ours" "$(field "$work/ours-ansi.json" bytes_per_second)")
  theirs=$(best "$theirs" "$(field "$work/libvterm.json" bytes_per_second)")
done
if skipped "$work/ours-ansi.json" || skipped "$work/libvterm.json"; then
  row "ANSI emulator on real art into 80x25 (MB/s)" "skipped: no ../shared/ansi/art" "libvterm" "-"
else
  [[ $(field "$work/ours-ansi.json" art_bytes) == $(field "$work/libvterm.json" art_bytes) ]] ||
    echo "bench: the two emulator benchmarks read different amounts of art" >&2
  row "ANSI emulator on real art into 80x25 (MB/s)" "$(mbs "$ours")" "libvterm $(mbs "$theirs")" "$(ratio "$ours" "$theirs")"
fi

# ShowFile of 1 MiB to a Unix socket against a plain copy to the same kind of socket.
run_benchmark showfile door_benchmark BM_ShowFileToSocket
run_benchmark plain-copy plain_copy_benchmark BM_PlainCopyToSocket
ours=$(field "$work/showfile.json" bytes_per_second)
theirs=$(field "$work/plain-copy.json" bytes_per_second)
row "ShowFile of 1 MiB of art to a socket (MB/s)" "$(mbs "$ours")" "plain read/write copy $(mbs "$theirs")" "$(ratio "$ours" "$theirs")"

# pkunzip.exe against unzip alone, in turn, on a pack of 200 ANSI files.
run_benchmark open-pack open_pack_benchmark BM_PkunzipOverUnzip/lower_case:0
pk_ms=$(field "$work/open-pack.json" real_time)
pk_ratio=$(field "$work/open-pack.json" ratio)
unzip_ms=$(awk -v t="$pk_ms" -v r="$pk_ratio" 'BEGIN { printf "%.2f", t / r }')
row "Opening a 200-file pack (ms, wall)" "pkunzip.exe $(printf '%.2f' "$pk_ms")" "unzip -qq -o -j -C $unzip_ms" \
  "$(printf '%.2f' "$pk_ratio") (CPU $(printf '%.2f' "$(field "$work/open-pack.json" cpu_ratio)"))"

# The real door through doorhost: idle at the menu, then a session.
echo "== door: idle ${idle_seconds}s at the menu, a session, and a session under strace" >&2
"$(program door_bench)" "$build/bin" "$build/demo-door" "$idle_seconds" >"$work/door.txt"
"$(program door_bench)" "$build/bin" "$build/demo-door" 0 --strace >"$work/door-strace.txt"
value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
row "Idle door at the menu, CPU of one core over ${idle_seconds} s (%)" "$(printf '%.2f' "$(value "$work/door.txt" idle_cpu_percent)")" \
  "a door spinning on the status: 100" "-"
kib=$(awk -v b="$(value "$work/door-strace.txt" session_bytes)" 'BEGIN { printf "%.1f", b / 1024 }')
row "Write calls to the caller's socket per KiB, a whole session (strace, ${kib} KiB)" \
  "$(printf '%.2f' "$(value "$work/door-strace.txt" writes_per_kib)")" "one call per byte: 1024" "-"
run_benchmark transmit fossil_benchmark BM_TransmitMebibyte
row "Write calls per KiB, 1 MiB through the driver (its counter)" \
  "$(printf '%.3f' "$(field "$work/transmit.json" writes_per_KiB)")" "one call per byte: 1024" "-"

# Peak resident memory against a C++ program that does nothing.
echo "== peak resident memory" >&2
peak() { /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 </dev/null || true; cat "$work/rss" | tail -1; }
baseline=$(peak "$(program do_nothing)")
memory_row() { row "Peak resident memory of $1 (KiB)" "$2" "do-nothing C++ program $baseline" "$(ratio "$2" "$baseline")"; }
memory_row "pakshow, a whole session" "$(value "$work/door.txt" peak_rss_kib)"
mkdir -p "$work/applyform"
applyform=$(program applyform)
applyform_rss=$(cd "$work/applyform" && printf '\x1b[C\x1b[C\r' | /usr/bin/time -f '%M' -o "$work/rss" "$applyform" >/dev/null 2>&1 || true; tail -1 "$work/rss")
memory_row "applyform, title to a form" "$applyform_rss"
mkdir -p "$work/packedit"
cp "$build/demo-door/packs.dat" "$work/packedit/"
packedit=$(program packedit)
packedit_rss=$(cd "$work/packedit" && printf '\x1b[B\x1b' | /usr/bin/time -f '%M' -o "$work/rss" "$packedit" >/dev/null 2>&1 || true; tail -1 "$work/rss")
memory_row "packedit, load and save" "$packedit_rss"
mkdir -p "$work/pack" "$work/target"
for i in $(seq -w 0 199); do
  { for line in $(seq 1 30); do printf '\033[1;3%dm\xdb\xdb\xb1\xb0 art %s line %s\r\n' $((line % 8)) "$i" "$line"; done; } >"$work/pack/ART$i.ANS"
done
(cd "$work/pack" && zip -q -X ../PACK200.ZIP ART*.ANS)
pkunzip_rss=$(peak "$(program pkunzip.exe)" -o "$work/PACK200.ZIP" "$work/target" "*.ans")
memory_row "pkunzip.exe with unzip, 200 files" "$pkunzip_rss"
unzip_rss=$(rm -rf "$work/target"/*; peak unzip -qq -o -j -C "$work/PACK200.ZIP" "*.ans" -d "$work/target")
row "Peak resident memory of unzip alone, 200 files (KiB)" "$unzip_rss" "do-nothing C++ program $baseline" "$(ratio "$unzip_rss" "$baseline")"
/usr/bin/time -f '%M' -o "$work/rss-doorhost" "$(program doorhost)" --port 0 --door-dir "$build/demo-door" \
  --door "$(program pakshow)" >/dev/null 2>&1 </dev/null &
time_pid=$!
sleep 0.5
pkill -TERM -P "$time_pid" || true
wait "$time_pid" || true
memory_row "doorhost, listening" "$(tail -1 "$work/rss-doorhost")"

cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: *//' || true)
machine="$(nproc) cores, ${cpu:-unknown CPU}, Linux $(uname -r), $(date -u '+%Y-%m-%d %H:%M UTC')$( ((quick)) && echo ', quick run' || true)"
table=$(
  echo "| Measure | Ours | Against | Ratio (ours / theirs) |"
  echo "| --- | --- | --- | --- |"
  printf '%s\n' "${rows[@]}"
)
echo
echo "Machine: $machine"
echo
echo "$table"
{
  echo "# Benchmarks"
  echo
  echo "Written by \`scripts/bench.sh\` (\`--quick\` for a short run): each of our programs side by"
  echo "side with the tool a user would otherwise reach for, in one run on one machine. MB/s are"
  echo "10^6 bytes a second; a ratio above 1 means ours is faster (throughput) or larger (time,"
  echo "memory)."
  echo
  echo "Machine: $machine"
  echo
  echo "$table"
  echo
  echo "How each row is measured:"
  echo
  echo "- ANSI emulator: every file of ../shared/ansi/art end to end, through AnsiWrite into the"
  echo "  headless 80x25 console (pakshow/benchmarks), and through libvterm into its own 25x80"
  echo "  screen with 8-bit characters (bench/libvterm_benchmark.cpp)."
  echo "- ShowFile: 1 MiB of art through the door's paged display with pausing off, the real FOSSIL"
  echo "  driver and a Unix socket pair (pakshow/benchmarks); the door sends byte by byte with a key"
  echo "  check and the local screen for each byte. The limit is the same amount copied to the same"
  echo "  kind of socket with 64 KiB reads and writes (bench/plain_copy_benchmark.cpp)."
  echo "- Opening a pack: the door's pkunzip.exe command tail against unzip alone on the same 200"
  echo "  members, run in turn (tools/pkunzip/benchmarks)."
  echo "- Idle door: the real pakshow through doorhost with a caller at the menu; its CPU time from"
  echo "  /proc over the window (bench/door_bench.cpp)."
  echo "- Write calls: the same door under strace -f, its write calls to the caller's socket over a"
  echo "  whole session (open a pack, view the roster through its pauses, leave); and the driver's"
  echo "  own counter for 1 MiB sent (platform/fossil/benchmarks)."
  echo "- Peak memory: the door's VmHWM at the end of that session; the others by /usr/bin/time."
} >docs/benchmarks.md
