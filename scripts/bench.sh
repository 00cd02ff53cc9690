#!/usr/bin/env bash
# Runs the benchmarks side by side, ours against what a user would otherwise
# reach for, in one run on this machine; prints the table (Markdown) and
# writes it into docs/benchmarks.md and the README's benchmark section.
#   scripts/bench.sh [--quick]      everything (--quick: one round, short windows)
#   scripts/bench.sh emulator       only the two ANSI emulators, on the art of
#                                   QBX_ART_DIR (default ../shared/ansi/art)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
only_emulator=0
for argument in "$@"; do
  case $argument in
    --quick) quick=1 ;;
    emulator) only_emulator=1 ;;
    *) echo "usage: scripts/bench.sh [--quick] [emulator]" >&2; exit 2 ;;
  esac
done
rounds=3
emulator_rounds=5  # a few milliseconds each: more rounds, less noise from other work
idle_seconds=20
fuzz_seconds=3
keys=1000
if ((quick)); then
  rounds=1
  emulator_rounds=1
  idle_seconds=2
  fuzz_seconds=1
  keys=200
fi
export QBX_ART_DIR=${QBX_ART_DIR:-../shared/ansi/art}

scripts/install-deps.sh
build=$PWD/build-bench
cmake -S . -B "$build" -G Ninja -DQBX_TESTS=ON -DQBX_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=()
((only_emulator)) && targets=(--target emulator_benchmark libvterm_benchmark)
cmake --build "$build" -j "$(nproc)" "${targets[@]}" >"$work/build.log" ||
  { tail -40 "$work/build.log" >&2; echo "bench: the build failed" >&2; exit 1; }

program() {  # the path of a built program, wherever its folder puts it
  local found
  found=$(find "$build/bin" "$build/benchmarks" "$build/bench" -maxdepth 1 -type f -name "$1" 2>/dev/null | head -1)
  [[ -n $found ]] || { echo "bench: $1 is not built" >&2; exit 1; }
  echo "$found"
}

# One Google Benchmark program as CSV into $work/<name>.<round>.csv.
run_csv() {  # name round program [options]
  local name=$1 round=$2 binary
  binary=$(program "$3")
  shift 3
  echo "== $name (round $round)" >&2
  "$binary" --benchmark_format=csv "$@" >"$work/$name.$round.csv" 2>"$work/$name.err" ||
    { cat "$work/$name.err" >&2; exit 1; }
}

# The best of all rounds of one benchmark: its highest bytes a second, or
# the lowest value of another column; empty when it could not run.
best() {  # name benchmark [column]
  local column=${3:-bytes_per_second}
  cat "$work/$1".*.csv | awk -F, -v want="\"$2\"" -v column="$column" '
    NR == 1 || $1 == "name" { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
    { name = $1; sub(/\/(real|manual)_time"$/, "\"", name) }
    name == want && $(col["error_occurred"]) == "" {
      v = $(col[column]) + 0
      if (best == "" || (column == "bytes_per_second" ? v > best : v < best)) best = v
    }
    END { if (best != "") print best }'
}
field() {  # name benchmark column [round]: the value in that round (default: the first)
  awk -F, -v want="\"$2\"" -v column="$3" '
    $1 == "name" { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
    $1 == want { print $(col[column]) + 0; exit }' "$work/$1.${4:-1}.csv"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3g", a / b; else print "-" }'; }
mbs() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 |"); }  # measure, ours, against, ratio, goal

# ---- the ANSI emulator against libvterm, per set of art, in turn each round
sets=(short scrolling large)
for round in $(seq "$emulator_rounds"); do
  # Apart, as the CSV report needs the same counters in every row.
  run_csv emulator "$round" emulator_benchmark --benchmark_filter='^BM_EmulatorHeadless/'
  run_csv encoder "$round" emulator_benchmark --benchmark_filter='^BM_EmulatorIntoTerminalEncoder/'
  run_csv minimal "$round" emulator_benchmark --benchmark_filter='^BM_MinimalInterpreter/'
  run_csv bytewise "$round" emulator_benchmark --benchmark_filter='^BM_EmulatorByteAtATime/'
  ((round == 1)) && run_csv limit-check 1 emulator_benchmark --benchmark_filter='^BM_MinimalInterpreterScreensUnlikeOurs/'
  run_csv libvterm "$round" libvterm_benchmark
done
ours_seconds=0
theirs_seconds=0
emulator_lines=()
for index in 0 1 2; do
  set_name=${sets[$index]}
  ours=$(best emulator "BM_EmulatorHeadless/$index")
  encoder=$(best encoder "BM_EmulatorIntoTerminalEncoder/$index")
  theirs=$(best libvterm "BM_Libvterm/$index")
  minimal=$(best minimal "BM_MinimalInterpreter/$index")
  if [[ -z $ours || -z $theirs ]]; then
    row "ANSI emulator, $set_name art" "skipped: no such art in $QBX_ART_DIR" "libvterm" "-" "-"
    continue
  fi
  bytes=$(field emulator "BM_EmulatorHeadless/$index" art_bytes)
  files=$(field emulator "BM_EmulatorHeadless/$index" files)
  files="$files file$( ((files == 1)) || echo s)"
  kib=$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1024 }')
  row "ANSI emulator into the headless console, $set_name art ($files, $kib KiB; MB/s)" "$(mbs "$ours")" \
    "libvterm $(mbs "$theirs")" "$(ratio "$ours" "$theirs")" "≥ 3"
  unlike=$(field limit-check "BM_MinimalInterpreterScreensUnlikeOurs/$index/iterations:1" screens_unlike_ours)
  row "ANSI emulator into the headless console against its limit, $set_name art (MB/s)" "$(mbs "$ours")" \
    "minimal interpreter $(mbs "$minimal") ($unlike of $files drawn differently)" "$(ratio "$minimal" "$ours") (minimal/ours)" "≤ 1.3"
  bytewise=$(best bytewise "BM_EmulatorByteAtATime/$index")
  row "ANSI emulator a byte at a time, as the door draws what it sends, $set_name art (MB/s)" "$(mbs "$bytewise")" \
    "minimal interpreter $(mbs "$minimal")" "$(ratio "$minimal" "$bytewise") (minimal/ours)" "-"
  row "ANSI emulator into the terminal encoder, $set_name art (MB/s)" "$(mbs "$encoder")" \
    "libvterm $(mbs "$theirs")" "$(ratio "$encoder" "$theirs")" "-"
  emulator_lines+=("emulator, $set_name art ($files, $kib KiB): ours $(mbs "$ours") MB/s, libvterm $(mbs "$theirs") MB/s, minimal interpreter $(mbs "$minimal") MB/s (ours/libvterm $(ratio "$ours" "$theirs"), minimal/ours $(ratio "$minimal" "$ours"); the minimal interpreter drew $unlike of them differently)")
  ours_seconds=$(awk -v s="$ours_seconds" -v b="$bytes" -v r="$ours" 'BEGIN { print s + b / r }')
  theirs_seconds=$(awk -v s="$theirs_seconds" -v b="$bytes" -v r="$theirs" 'BEGIN { print s + b / r }')
  total_bytes=$(awk -v t="${total_bytes:-0}" -v b="$bytes" 'BEGIN { print t + b }')
done
if ((only_emulator)); then
  printf '%s\n' "${emulator_lines[@]}"
  if [[ -z ${total_bytes:-} ]]; then
    echo "emulator: no art in $QBX_ART_DIR" >&2
    exit 1
  fi
  echo "emulator: ours $(mbs "$(awk -v b="$total_bytes" -v s="$ours_seconds" 'BEGIN { print b / s }')") MB/s," \
    "libvterm $(mbs "$(awk -v b="$total_bytes" -v s="$theirs_seconds" 'BEGIN { print b / s }')") MB/s"
  exit 0
fi

# Instructions a byte under callgrind, counted only inside each emulator's
# entry point: the same comparison without the noise of other work.
instructions_per_byte() {  # program filter entry
  valgrind --tool=callgrind --toggle-collect="$3" --callgrind-out-file=/dev/null "$(program "$1")" \
    --benchmark_filter="$2" --benchmark_min_time=0.01 --benchmark_format=csv >"$work/callgrind.csv" 2>"$work/callgrind.err"
  awk -F, -v collected="$(awk '/Collected :/ { print $NF }' "$work/callgrind.err")" '
    $1 == "name" { for (i = 1; i <= NF; i++) if ($i == "\"art_bytes\"") bytes = i; next }
    $1 ~ /^"BM_/ && $2 > 0 { printf "%.1f", collected / ($2 * $bytes) }' "$work/callgrind.csv"
}
echo "== the emulators under callgrind" >&2
for index in 0 1 2; do
  ours=$(instructions_per_byte emulator_benchmark "^BM_EmulatorHeadless/$index\$" 'AnsiWrite(*')
  theirs=$(instructions_per_byte libvterm_benchmark "^BM_Libvterm/$index\$" 'vterm_input_write')
  minimal=$(instructions_per_byte emulator_benchmark "^BM_MinimalInterpreter/$index\$" 'bench::MinimalAnsiInterpreter::Write*')
  [[ -n $ours && -n $theirs ]] || continue
  row "ANSI emulator into the headless console, ${sets[$index]} art (instructions a byte, callgrind)" "$ours" \
    "libvterm $theirs" "$(ratio "$ours" "$theirs")" "≤ 0.5"
  row "ANSI emulator against its limit, ${sets[$index]} art (instructions a byte, callgrind)" "$ours" \
    "minimal interpreter $minimal" "$(ratio "$ours" "$minimal")" "≤ 1.3"
done

# ---- ShowFile of 1 MiB: headless to a socket against a plain copy, then the
# real back ends in tmux.
for round in $(seq "$rounds"); do
  run_csv showfile "$round" door_benchmark --benchmark_filter='^BM_ShowFileToSocket/'
  run_csv plain-copy "$round" plain_copy_benchmark
  echo "== ShowFile in tmux (round $round)" >&2
  "$(program door_showfile)" "$build/bench" >"$work/showfile-tmux.$round.txt"
done
headless=$(best showfile BM_ShowFileToSocket)
copy=$(best plain-copy BM_PlainCopyToSocket)
best_of_rounds() { cat "$work/$1".*.txt | awk -v k="$2" '$1 == k && $2 > best { best = $2 } END { print best + 0 }'; }
tmux_remote=$(awk -v v="$(best_of_rounds showfile-tmux tmux_remote_mb_per_s)" 'BEGIN { print v * 1e6 }')
local_mode=$(awk -v v="$(best_of_rounds showfile-tmux local_mb_per_s)" 'BEGIN { print v * 1e6 }')
row "ShowFile of 1 MiB headless, to a Unix socket (MB/s)" "$(mbs "$headless")" "plain read/write copy $(mbs "$copy")" \
  "$(ratio "$headless" "$copy")" "≥ 30 MB/s, ratio ≥ 0.01"
row "ShowFile of 1 MiB to a caller on TCP, sysop screen in tmux (MB/s)" "$(mbs "$tmux_remote")" \
  "headless $(mbs "$headless")" "$(ratio "$tmux_remote" "$headless")" "≥ 15 MB/s"
row "ShowFile of 1 MiB in local mode, in tmux (MB/s)" "$(mbs "$local_mode")" "headless $(mbs "$headless")" \
  "$(ratio "$local_mode" "$headless")" "-"

echo "== ShowFile in tmux under strace" >&2
"$(program door_showfile)" "$build/bench" --strace >"$work/showfile-strace.txt"
calls_cell() {  # mode: "read 1.2, poll 3.4 (all 4.6)"
  awk -v m="$1_calls_per_kib_" 'index($1, m) == 1 { k = substr($1, length(m) + 1)
    if (k == "all") all = $2; else list = list (list == "" ? "" : ", ") k " " $2 }
    END { printf "%s (all %s)", list, all }' "$work/showfile-strace.txt"
}
row "System calls per KiB shown, ShowFile with a sysop screen in tmux (strace -c)" "$(calls_cell tmux_remote)" "-" "-" "≤ 1 in all"
row "System calls per KiB shown, ShowFile in local mode (strace -c)" "$(calls_cell local)" "-" "-" "≤ 1 in all"

# ---- the idle door at the pack menu, and the caller's key latency
echo "== idle door: ${idle_seconds}s at the menu, three ways at once" >&2
"$(program door_idle)" "$build/bin" "$build/demo-door" "$idle_seconds" >"$work/idle.txt"
idle_rows() {  # key label against-key against-label
  local f=$work/idle.txt
  row "Idle door at the pack menu, $2, over ${idle_seconds} s: wake-ups a second" "$(value "$f" "$1_wakeups_per_s")" \
    "$4 $(value "$f" "$3_wakeups_per_s")" "-" "≤ 2"
  row "Idle door at the pack menu, $2, over ${idle_seconds} s: % of a core" "$(value "$f" "$1_cpu_percent")" \
    "$4 $(value "$f" "$3_cpu_percent")" "-" "< 0.05"
}
idle_rows remote "remote through doorhost" socket_read "blocking read() of a TCP socket:"
idle_rows tmux_remote "remote with a sysop screen in tmux" socket_read "blocking read() of a TCP socket:"
idle_rows local "local mode in tmux" tty_read "blocking read() of a tmux pane's terminal:"

echo "== idle callers: 64 and 500 through one doorhost, ${idle_seconds}s each" >&2
"$(program doorhost_idle)" "$build/bin" "$build/demo-door" "$idle_seconds" 64 500 >"$work/doorhost-idle.txt"
f=$work/doorhost-idle.txt
for callers in 64 500; do
  goal_host="≤ 2" goal_doors="≤ 6"
  ((callers == 64)) || goal_host="-" goal_doors="-"
  row "Idle callers at the pack menu, $callers through one doorhost, over ${idle_seconds} s: doorhost's wake-ups a second" \
    "$(value "$f" "doorhost_${callers}_wakeups_per_s")" "-" "-" "$goal_host"
  row "Idle callers at the pack menu, $callers through one doorhost, over ${idle_seconds} s: all doors' wake-ups a second" \
    "$(value "$f" "doors_${callers}_wakeups_per_s")" "-" "-" "$goal_doors"
  row "Idle callers at the pack menu, $callers through one doorhost, over ${idle_seconds} s: % of a core, doorhost and all doors" \
    "$(value "$f" "doorhost_${callers}_cpu_percent") and $(value "$f" "doors_${callers}_cpu_percent")" "-" "-" "-"
done

echo "== key latency: $keys keys at the menu" >&2
"$(program door_keys)" "$build/bin" "$build/demo-door" "$keys" >"$work/keys.txt"
row "Key latency at the idle menu, caller's key to the answer on its socket, $keys keys (ms)" \
  "p99 $(value "$work/keys.txt" key_latency_p99_ms) (p50 $(value "$work/keys.txt" key_latency_p50_ms))" "-" "-" "p99 ≤ 5"

# ---- opening a pack: every case tools/pkunzip/benchmarks times, in turn
for ((round = 1; round <= rounds; round++)); do
  run_csv open-pack "$round" open_pack_benchmark --benchmark_filter='^BM_PkunzipOverUnzip/'
done
while IFS= read -r name; do
  case_name=$(echo "$name" | sed -e 's/^BM_PkunzipOverUnzip\///' -e 's/\/min_time:[^/]*//' -e 's/\/manual_time//' -e 's/\// /g')
  # Each side's best of the rounds, wall and CPU alike.
  case_id=${name%/manual_time}
  ms=$(best open-pack "$case_id" pkunzip_wall_ms)
  unzip_ms=$(best open-pack "$case_id" unzip_wall_ms)
  cpu_ratio=$(ratio "$(best open-pack "$case_id" pkunzip_cpu_ms)" "$(best open-pack "$case_id" unzip_cpu_ms)")
  row "Opening a pack ($case_name; ms, wall)" "pkunzip.exe $(printf '%.2f' "$ms")" "unzip alone $(printf '%.2f' "$unzip_ms")" \
    "$(printf '%.2f' "$(ratio "$ms" "$unzip_ms")") (CPU $(printf '%.2f' "$cpu_ratio"))" "≤ 1.1"
  pkunzip_kib=$(printf '%.0f' "$(best open-pack "$case_id" pkunzip_rss_kib)")
  unzip_kib=$(printf '%.0f' "$(best open-pack "$case_id" unzip_rss_kib)")
  row "Peak resident memory opening a pack ($case_name; KiB, the larger of pkunzip.exe and its unzip)" \
    "pkunzip.exe $pkunzip_kib" "unzip alone $unzip_kib" "$(ratio "$pkunzip_kib" "$unzip_kib")" "flat in the members"
done < <(awk -F, '$1 ~ /^"BM_PkunzipOverUnzip\// { gsub(/"/, "", $1); print $1 }' "$work/open-pack.1.csv")

# ---- peak resident memory against a C++ program that does nothing
echo "== peak resident memory" >&2
"$(program door_bench)" "$build/bin" "$build/demo-door" >"$work/door.txt"
peak() { /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 </dev/null || true; tail -1 "$work/rss"; }
baseline=$(peak "$(program do_nothing)")
memory_row() { row "Peak resident memory of $1 (KiB)" "$2" "do-nothing C++ program $baseline" "$(ratio "$2" "$baseline")" "-"; }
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
memory_row "unzip alone, 200 files" "$unzip_rss"
/usr/bin/time -f '%M' -o "$work/rss-doorhost" "$(program doorhost)" --port 0 --door-dir "$build/demo-door" \
  --door "$(program pakshow)" >/dev/null 2>&1 </dev/null &
time_pid=$!
sleep 0.5
pkill -TERM -P "$time_pid" || true
wait "$time_pid" || true
memory_row "doorhost, listening" "$(tail -1 "$work/rss-doorhost")"

# ---- the fuzz targets
echo "== fuzz targets, ${fuzz_seconds}s each" >&2
bench/fuzz_rates.sh "$fuzz_seconds" >"$work/fuzz.txt"
while read -r target rate; do
  row "Fuzz target $target, inputs a second (${fuzz_seconds} s, seed 1)" "$rate" "-" "-" "-"
done <"$work/fuzz.txt"

# ---- the table, the page and the README's copy
cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: *//' || true)
machine="$(nproc) cores, ${cpu:-unknown CPU}, Linux $(uname -r), load $(cut -d' ' -f1 /proc/loadavg) at the end, $(date -u '+%Y-%m-%d %H:%M UTC')$( ((quick)) && echo ', quick run' || true)"
table=$(
  echo "| Measure | Ours | Against | Ratio (ours / theirs) | Goal |"
  echo "| --- | --- | --- | --- | --- |"
  printf '%s\n' "${rows[@]}"
)
echo
echo "Machine: $machine"
echo
echo "$table"
{
  echo "# Benchmarks"
  echo
  echo "Written by \`scripts/bench.sh\` (\`--quick\` for a short run; \`scripts/bench.sh emulator\` for the two"
  echo "emulators alone, on the art of \`QBX_ART_DIR\`): each of our programs side by side with what a user"
  echo "would otherwise reach for, in one run on one machine; a timed row is the best of $emulator_rounds rounds"
  echo "(emulators) or $rounds (ShowFile, opening a pack), the idle rows one window of ${idle_seconds} s, the key latency $keys keys."
  echo "MB/s are 10^6 bytes a second; a ratio above 1 means ours is faster (throughput) or larger (time,"
  echo "memory). The goal is what the row must reach."
  echo
  echo "Machine: $machine"
  echo
  echo "$table"
  echo
  echo "How each row is measured (the programs are in \`bench/\` unless named otherwise):"
  echo
  echo "- ANSI emulator: the art of \`QBX_ART_DIR\` (here $QBX_ART_DIR), each file up to its 0x1A, in three sets"
  echo "  (\`art_sets.h\`): short, every file up to where it would first scroll the 80x25 screen; scrolling,"
  echo "  the whole files that scroll it; large, 1 MiB of all the art end to end. Ours through AnsiWrite into"
  echo "  the headless console, and into the console with a frame captured and encoded for the terminal every"
  echo "  4 KiB and at the end of each file (\`emulator_benchmark.cpp\`); libvterm into its own 25x80 screen"
  echo "  with 8-bit characters (\`libvterm_benchmark.cpp\`). Instructions a byte: the same benchmarks once under"
  echo "  valgrind's callgrind, counting only inside AnsiWrite and vterm_input_write."
  echo "- ShowFile headless: that 1 MiB through the door's paged display with pausing off, the real FOSSIL"
  echo "  driver and a Unix socket pair (\`pakshow/benchmarks/door_benchmark.cpp\`), against the same bytes"
  echo "  copied to the same kind of socket with 64 KiB reads and writes (\`plain_copy_benchmark.cpp\`)."
  echo "- ShowFile in tmux: \`showfile_door\` (the door's console and driver, started as the door starts) in an"
  echo "  80x25 tmux pane, with a caller on tcp: that reads everything, and in local mode (\`door_showfile.cpp\`)."
  echo "  System calls: \`strace -f -c\` of a 64 KiB show less those of an empty one, per KiB, every kind seen."
  echo "- Idle door: the real pakshow at its pack menu through doorhost, in a tmux pane with a caller on tcp:,"
  echo "  and in local mode in a tmux pane, all over the same window; wake-ups are voluntary context switches"
  echo "  and CPU the scheduler's time, both from /proc/<pid>/task/*, beside \`blocking_read\` blocked on a TCP"
  echo "  socket and on a pane's terminal over that window (\`door_idle.cpp\`)."
  echo "- Idle callers: 64, then 500 callers through one doorhost (\`--max-callers\` as many), each door at its pack"
  echo "  menu; voluntary context switches of doorhost and of all its doors together over the window (\`doorhost_idle.cpp\`)."
  echo "- Key latency: a caller through doorhost at the idle menu presses Down and Up in turn; from each send()"
  echo "  to the first byte of the answer on its socket (\`door_keys.cpp\`)."
  echo "- Opening a pack: every case of \`tools/pkunzip/benchmarks\`, pkunzip.exe with the door's command"
  echo "  tail and unzip alone on the same members, in turn, $rounds rounds of 40 runs each (200 members) or 7"
  echo "  (5,000); each side's best of them all, wall and CPU alike. Memory: after each timed run one more"
  echo "  under /usr/bin/time, the largest kept (a child started by vfork would count our peak as its own)."
  echo "- Peak memory: the door's VmHWM at the end of a whole session through doorhost (\`door_bench.cpp\`);"
  echo "  the others by /usr/bin/time."
  echo "- Fuzz targets: \`fuzz_rates.sh\`, each target built with clang-14 from the seeds of \`scripts/fuzz.sh\`."
} >docs/benchmarks.md

# The README's section: the machine and the table, between its heading and the next.
awk -v machine="Machine: $machine" -v table="$table" '
  /^### Latest benchmarks/ { print; print ""; print "From `scripts/bench.sh` (how each row is measured: `docs/benchmarks.md`)."; print ""
                             print machine; print ""; print table; print ""; skip = 1; next }
  skip && /^## / { skip = 0 }
  !skip { print }' README.md >"$work/README.md"
cp "$work/README.md" README.md
