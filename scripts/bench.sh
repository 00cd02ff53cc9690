#!/usr/bin/env bash
# Runs the benchmarks side by side, ours against what a user would otherwise
# reach for, in one run on this machine; prints the table (Markdown) and
# writes it into docs/benchmarks.md and the README's benchmark section.
#   scripts/bench.sh [--quick]      everything (--quick: one round, short windows)
# Every timed cell is a median with its min–max over interleaved rounds.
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
rounds=5           # ShowFile, the idle door, the key latency: each side in every round
emulator_rounds=7  # a few milliseconds each: more rounds, less noise from other work
idle_seconds=10
keys=1000
if ((quick)); then
  rounds=1
  emulator_rounds=1
  idle_seconds=2
  keys=200
fi
idle_rounds=$(( rounds < 3 ? rounds : 3 ))
export QBX_ART_DIR=${QBX_ART_DIR:-../shared/ansi/art}
export QBX_ARCHIVE_DIR=${QBX_ARCHIVE_DIR:-../shared/ansi/archives}

scripts/install-deps.sh
build=$PWD/build-bench
build_type=Release
cmake -S . -B "$build" -G Ninja -DQBX_TESTS=ON -DQBX_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=$build_type >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=()
((only_emulator)) && targets=(--target emulator_benchmark libvterm_benchmark)
jobs=$(nproc)
((jobs > 6)) && jobs=6  # the machine is shared
cmake --build "$build" -j "$jobs" "${targets[@]}" >"$work/build.log" ||
  { tail -40 "$work/build.log" >&2; echo "bench: the build failed" >&2; exit 1; }
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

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

# One value a line: a column of one benchmark in each round, in round order
# (none for a round where it could not run).
values() {  # name benchmark [column]
  local column=${3:-bytes_per_second} file
  for file in $(ls "$work/$1".*.csv 2>/dev/null | sort -t. -k2 -n); do
    awk -F, -v want="\"$2\"" -v column="$column" '
      $1 == "name" { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
      { name = $1; sub(/\/(real|manual)_time"$/, "\"", name) }
      name == want && $(col["error_occurred"]) == "" && (column in col) { print $(col[column]) + 0 }' "$file"
  done
}
# "median (min–max)" of the values on standard input, each through the
# printf format; empty when there are none. With one value, just it.
spread() {  # [format]
  sort -g | awk -v f="${1:-%.1f}" '{ v[NR] = $1 }
    END { if (NR == 0) exit
          m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          if (NR == 1) printf f, m; else printf f " (" f "–" f ")", m, v[1], v[NR] }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
scaled() { awk -v k="$1" '{ print $1 / k }'; }
# Line by line a over b, for two lists of values of the same rounds.
ratios() { paste -d' ' <(echo "$1") <(echo "$2") | awk 'NF == 2 && $2 > 0 { print $1 / $2 }'; }
mbs() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
values_of() { cat "$work/$1".*.txt 2>/dev/null | awk -v k="$2" '$1 == k { print $2 }'; }  # rounds of a "name value" program

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 |"); }  # measure, ours, against, ratio, goal

# ---- the ANSI emulator against libvterm, per set of art, interleaved rounds:
# both into a screen in memory, none of them drawing to a terminal.
sets=(short scrolling large)
emulator=$(program emulator_benchmark)
# The limit row: a minimal interpreter of the same subset, when the emulator's
# benchmark has one (BM_Minimal<anything>/<set>).
minimal_filter='^BM_MinimalInterpreter/'
has_minimal=0
[[ -n $("$emulator" --benchmark_list_tests --benchmark_filter="$minimal_filter" 2>/dev/null) ]] && has_minimal=1
for round in $(seq "$emulator_rounds"); do
  # Apart, as the CSV report needs the same counters in every row.
  run_csv emulator "$round" emulator_benchmark --benchmark_filter='^BM_EmulatorHeadless/'
  run_csv bytewise "$round" emulator_benchmark --benchmark_filter='^BM_EmulatorByteAtATime/'
  ((round == 1)) && run_csv limit-check 1 emulator_benchmark --benchmark_filter='^BM_MinimalInterpreterScreensUnlikeOurs/'
  run_csv libvterm "$round" libvterm_benchmark
  ((has_minimal)) && run_csv minimal "$round" emulator_benchmark --benchmark_filter="$minimal_filter"
  run_csv encoder "$round" emulator_benchmark --benchmark_filter='^BM_EmulatorIntoTerminalEncoder/'
done
minimal_name() {  # set index: the minimal interpreter's benchmark name
  awk -F, -v index_="$1" '$1 ~ /^"BM_Minimal/ { n = $1; gsub(/"/, "", n); sub(/\/(real|manual)_time$/, "", n)
    if (n ~ ("/" index_ "$")) { print n; exit } }' "$work/minimal.1.csv" 2>/dev/null
}
ours_seconds=0
theirs_seconds=0
emulator_lines=()
for index in 0 1 2; do
  set_name=${sets[$index]}
  ours=$(values emulator "BM_EmulatorHeadless/$index")
  theirs=$(values libvterm "BM_Libvterm/$index")
  if [[ -z $ours || -z $theirs ]]; then
    row "ANSI emulator, $set_name art" "skipped: no such art in $QBX_ART_DIR" "libvterm" "-" "-"
    continue
  fi
  bytes=$(values emulator "BM_EmulatorHeadless/$index" art_bytes | sed -n 1p)
  files=$(values emulator "BM_EmulatorHeadless/$index" files | sed -n 1p)
  files="$files file$( ((files == 1)) || echo s)"
  kib=$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1024 }')
  row "ANSI emulator into a screen in memory, $set_name art ($files, $kib KiB; MB/s)" "$(scaled 1e6 <<<"$ours" | spread)" \
    "libvterm $(scaled 1e6 <<<"$theirs" | spread)" "$(ratios "$ours" "$theirs" | spread %.2f)" "≥ 3"
  if ((has_minimal)); then
    minimal=$(values minimal "$(minimal_name "$index")")
    row "ANSI emulator against the limit: a minimal interpreter of the same subset, $set_name art (MB/s)" \
      "$(scaled 1e6 <<<"$ours" | spread)" "minimal $(scaled 1e6 <<<"$minimal" | spread)" \
      "$(ratios "$ours" "$minimal" | spread %.2f)" "≥ 0.77 (within 1.3×)"
    unlike=$(values limit-check "BM_MinimalInterpreterScreensUnlikeOurs/$index/iterations:1" screens_unlike_ours | sed -n 1p)
    row "ANSI emulator against the limit: screens the minimal interpreter draws unlike ours, $set_name art (a count, one run)" \
      "${unlike:-?} of $files" "-" "-" "0"
  fi
  # The door draws what it sends a byte at a time: the same art that way.
  row "ANSI emulator a byte at a time, as the door draws what it sends, $set_name art (MB/s)" \
    "$(values bytewise "BM_EmulatorByteAtATime/$index" | scaled 1e6 | spread)" "libvterm $(scaled 1e6 <<<"$theirs" | spread)" \
    "$(ratios "$(values bytewise "BM_EmulatorByteAtATime/$index")" "$theirs" | spread %.2f)" "-"
  # Ours alone: libvterm has no terminal encoder, so no ratio.
  row "ANSI emulator with a frame encoded for the terminal every 4 KiB, $set_name art (MB/s)" \
    "$(values encoder "BM_EmulatorIntoTerminalEncoder/$index" | scaled 1e6 | spread)" "-" "-" "-"
  ours_median=$(median <<<"$ours")
  theirs_median=$(median <<<"$theirs")
  emulator_lines+=("emulator, $set_name art ($files, $kib KiB): ours $(mbs "$ours_median") MB/s, libvterm $(mbs "$theirs_median") MB/s")
  ours_seconds=$(awk -v s="$ours_seconds" -v b="$bytes" -v r="$ours_median" 'BEGIN { print s + b / r }')
  theirs_seconds=$(awk -v s="$theirs_seconds" -v b="$bytes" -v r="$theirs_median" 'BEGIN { print s + b / r }')
  total_bytes=$(awk -v t="${total_bytes:-0}" -v b="$bytes" 'BEGIN { print t + b }')
done
((has_minimal)) ||
  row "ANSI emulator against the limit: a minimal interpreter of the same subset" \
    "not measured (no BM_Minimal… in emulator_benchmark)" "-" "-" "≥ 0.77 (within 1.3×)"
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
  row "ANSI emulator into a screen in memory, ${sets[$index]} art (instructions a byte, callgrind: a count, one run)" "$ours" \
    "libvterm $theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3g", a / b }')" "≤ 0.33"
  minimal=$(instructions_per_byte emulator_benchmark "^BM_MinimalInterpreter/$index\$" 'bench::MinimalAnsiInterpreter::Write*')
  [[ -n $minimal ]] && row "ANSI emulator against the limit, ${sets[$index]} art (instructions a byte, callgrind: a count, one run)" "$ours" \
    "minimal interpreter $minimal" "$(awk -v a="$ours" -v b="$minimal" 'BEGIN { printf "%.3g", a / b }')" "≤ 1.3"
done

# ---- ShowFile of 1 MiB: headless to a socket against a plain copy, then the
# real back ends in tmux; every round all of them in turn.
for round in $(seq "$rounds"); do
  run_csv showfile "$round" door_benchmark --benchmark_filter='^BM_ShowFileToSocket/'
  run_csv plain-copy "$round" plain_copy_benchmark
  echo "== ShowFile in tmux (round $round)" >&2
  "$(program door_showfile)" "$build/bench" >"$work/showfile-tmux.$round.txt"
done
headless=$(values showfile BM_ShowFileToSocket)
copy=$(values plain-copy BM_PlainCopyToSocket)
row "ShowFile of 1 MiB headless, to a Unix socket (MB/s)" "$(scaled 1e6 <<<"$headless" | spread)" \
  "the limit: a plain read/write copy to a like socket $(scaled 1e6 <<<"$copy" | spread)" \
  "$(ratios "$headless" "$copy" | spread %.3f)" "≥ 100 MB/s"
# The peer in a like pane: cat of the same file, tmux reading every byte
# (the door sends the pane frames of its screen instead).
pane_cat=$(values_of showfile-tmux pane_cat_mb_per_s)
for mode in "tmux_remote:to a caller on TCP, sysop screen in tmux" "local:in local mode, in tmux"; do
  door=$(values_of showfile-tmux "${mode%%:*}_mb_per_s")
  row "ShowFile of 1 MiB ${mode#*:} (MB/s)" "$(spread <<<"$door")" \
    "cat of the file into a like 80x25 tmux pane $(spread <<<"$pane_cat")" "$(ratios "$door" "$pane_cat" | spread %.2f)" "≥ 100 MB/s"
done

echo "== ShowFile in tmux under strace" >&2
"$(program door_showfile)" "$build/bench" --strace >"$work/showfile-strace.txt"
calls_cell() {  # mode: "read 1.2, poll 3.4 (all 4.6)"
  awk -v m="$1_calls_per_kib_" 'index($1, m) == 1 { k = substr($1, length(m) + 1)
    if (k == "all") all = $2; else list = list (list == "" ? "" : ", ") k " " $2 }
    END { printf "%s (all %s)", list, all }' "$work/showfile-strace.txt"
}
row "System calls per KiB shown, ShowFile with a sysop screen in tmux (strace -c: a count, one run)" "$(calls_cell tmux_remote)" "-" "-" "≤ 1 in all"
row "System calls per KiB shown, ShowFile in local mode (strace -c: a count, one run)" "$(calls_cell local)" "-" "-" "≤ 1 in all"

# ---- the idle door at the pack menu, and the caller's key latency
for round in $(seq "$idle_rounds"); do
  echo "== idle door: ${idle_seconds}s at the menu, three ways at once (round $round)" >&2
  "$(program door_idle)" "$build/bin" "$build/demo-door" "$idle_seconds" >"$work/idle.$round.txt"
done
idle_rows() {  # key label against-key against-label
  row "Idle door at the pack menu, $2, over ${idle_seconds} s: wake-ups a second" "$(values_of idle "$1_wakeups_per_s" | spread %.2f)" \
    "$4 $(values_of idle "$3_wakeups_per_s" | spread %.2f)" "-" "≤ 2"
  row "Idle door at the pack menu, $2, over ${idle_seconds} s: % of a core" "$(values_of idle "$1_cpu_percent" | spread %.4f)" \
    "$4 $(values_of idle "$3_cpu_percent" | spread %.4f)" "-" "< 0.05"
}
idle_rows remote "remote through doorhost" socket_read "blocking read() of a TCP socket:"
idle_rows tmux_remote "remote with a sysop screen in tmux" socket_read "blocking read() of a TCP socket:"
idle_rows local "local mode in tmux" tty_read "blocking read() of a tmux pane's terminal:"
# Idle callers through one doorhost, each door at its pack menu: one window.
echo "== idle callers: 64 and 500 through one doorhost, ${idle_seconds}s each" >&2
"$(program doorhost_idle)" "$build/bin" "$build/demo-door" "$idle_seconds" 64 500 >"$work/doorhost-idle.txt"
f=$work/doorhost-idle.txt
for callers in 64 500; do
  goal_host="≤ 2" goal_doors="≤ 6"
  ((callers == 64)) || goal_host="-" goal_doors="-"
  row "Idle callers at the pack menu, $callers through one doorhost, over ${idle_seconds} s: doorhost's wake-ups a second (one window)" \
    "$(value "$f" "doorhost_${callers}_wakeups_per_s")" "-" "-" "$goal_host"
  row "Idle callers at the pack menu, $callers through one doorhost, over ${idle_seconds} s: all doors' wake-ups a second (one window)" \
    "$(value "$f" "doors_${callers}_wakeups_per_s")" "-" "-" "$goal_doors"
  row "Idle callers at the pack menu, $callers through one doorhost, over ${idle_seconds} s: % of a core, doorhost and all doors (one window)" \
    "$(value "$f" "doorhost_${callers}_cpu_percent") and $(value "$f" "doors_${callers}_cpu_percent")" "-" "-" "-"
done

for round in $(seq "$idle_rounds"); do
  echo "== key latency: $keys keys at the menu (round $round)" >&2
  "$(program door_keys)" "$build/bin" "$build/demo-door" "$keys" >"$work/keys.$round.txt"
done
row "Key latency at the idle menu, caller's key to the answer on its socket, $keys keys a round (ms)" \
  "p99 $(values_of keys key_latency_p99_ms | spread %.3f), p50 $(values_of keys key_latency_p50_ms | spread %.3f)" "-" "-" "p99 ≤ 5"

# ---- opening a pack: every case tools/pkunzip/benchmarks times; each of its
# iterations runs both sides in turn, and its counters are their medians.
run_csv open-pack 1 open_pack_benchmark --benchmark_filter='^BM_PkunzipOverUnzip/'
run_csv real-archives 1 open_pack_benchmark --benchmark_filter='^BM_RealArchive/'
counter() { values "$1" "$2" "$3"; }
side_cell() {  # csv case side: "12.3 (11.9–13.0)"
  printf '%.2f (%.2f–%.2f)' "$(counter "$1" "$2" "$3_wall_ms")" "$(counter "$1" "$2" "$3_wall_min_ms")" "$(counter "$1" "$2" "$3_wall_max_ms")"
}
ratio_cell() { printf '%.2f (CPU %.2f)' "$(counter "$1" "$2" wall_ratio)" "$(counter "$1" "$2" cpu_ratio)"; }
while IFS= read -r name; do
  case_id=${name%/manual_time}
  iterations=$(echo "$name" | sed -n 's/.*iterations:\([0-9]*\).*/\1/p')
  members=$(echo "$case_id" | sed -n 's/.*members:\([0-9]*\).*/\1/p')
  if [[ $case_id == *lower_case:1* ]]; then
    what="$members long lower-case names, median of $iterations"
    against="unzip alone, keeping the long names (pkunzip.exe also gives DOS names: not the same job)"
  else
    what="$members DOS names, median of $iterations"
    against="unzip alone, the same names"
  fi
  row "Opening a pack ($what; ms, wall)" "pkunzip.exe $(side_cell open-pack "$case_id" pkunzip)" \
    "$against $(side_cell open-pack "$case_id" unzip)" "$(ratio_cell open-pack "$case_id")" "≤ 1.1"
  pkunzip_kib=$(printf '%.0f' "$(counter open-pack "$case_id" pkunzip_rss_kib)")
  unzip_kib=$(printf '%.0f' "$(counter open-pack "$case_id" unzip_rss_kib)")
  row "Peak resident memory opening a pack ($what; KiB, the largest of pkunzip.exe and its unzip)" \
    "pkunzip.exe $pkunzip_kib" "unzip alone $unzip_kib" "$(awk -v a="$pkunzip_kib" -v b="$unzip_kib" 'BEGIN { printf "%.3g", a / b }')" "flat in the members"
done < <(awk -F, '$1 ~ /^"BM_PkunzipOverUnzip\// { gsub(/"/, "", $1); print $1 }' "$work/open-pack.1.csv")
# The real archives: one case each, its label the archive's name.
while IFS=, read -r name archive; do
  case_id=${name%/manual_time}
  iterations=$(echo "$name" | sed -n 's/.*iterations:\([0-9]*\).*/\1/p')
  members=$(unzip -Z1 "$QBX_ARCHIVE_DIR/$archive" | wc -l)
  row "Opening a real 1990s archive ($archive, $members members, DOS names; median of $iterations; ms, wall)" \
    "pkunzip.exe $(side_cell real-archives "$case_id" pkunzip)" "unzip alone, the same names $(side_cell real-archives "$case_id" unzip)" \
    "$(ratio_cell real-archives "$case_id")" "≤ 1.1"
done < <(awk -F, '$1 ~ /^"BM_RealArchive\// && $9 == "" { gsub(/"/, "", $1); gsub(/"/, "", $8); print $1 "," $8 }' "$work/real-archives.1.csv")
[[ -n $(awk -F, '$1 ~ /^"BM_RealArchive\// && $9 == ""' "$work/real-archives.1.csv") ]] ||
  row "Opening a real 1990s archive" "not measured (no *.ZIP in $QBX_ARCHIVE_DIR)" "-" "-" "≤ 1.1"

# ---- peak resident memory against a C++ program that does nothing
echo "== peak resident memory" >&2
"$(program door_bench)" "$build/bin" "$build/demo-door" >"$work/door.txt"
peak() { /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 </dev/null || true; tail -1 "$work/rss"; }
baseline=$(peak "$(program do_nothing)")
memory_row() {  # Peak memory moves by a page or two, not with the load: one run.
  row "Peak resident memory of $1 (KiB, one run)" "$2" "do-nothing C++ program $baseline" \
    "$(awk -v a="$2" -v b="$baseline" 'BEGIN { printf "%.3g", a / b }')" "-"
}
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

# ---- the table, the page and the README's copy
cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: *//' || true)
machine="$(nproc) cores, ${cpu:-unknown CPU}, Linux $(uname -r), load average (1, 5, 15 min) $load_start at the start and $(cut -d' ' -f1-3 /proc/loadavg) at the end, $(date -u '+%Y-%m-%d %H:%M UTC')$( ((quick)) && echo ', quick run' || true)"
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
  echo "Every program here is built by \`scripts/bench.sh\` into \`build-bench/\` as a $build_type build (-O3 -DNDEBUG)."
  echo
  echo "Written by \`scripts/bench.sh\` (\`--quick\` for one short round; \`scripts/bench.sh emulator\` for the two"
  echo "emulators alone, on the art of \`QBX_ART_DIR\`): each of our programs beside what a user would otherwise"
  echo "reach for, or beside the limit of the job (a plain copy, a minimal interpreter, a program blocked in"
  echo "read()), both sides in the same run and in turn each round, so that other work on the machine weighs"
  echo "on both alike. A timed cell is the median of the rounds with their least and greatest in brackets:"
  echo "$emulator_rounds rounds for the emulators; $rounds for ShowFile; $idle_rounds windows of ${idle_seconds} s for the idle door and"
  echo "$idle_rounds rounds of $keys keys for the key latency; the iterations of the pack benchmark (each runs both sides)."
  echo "A ratio is the median of each round's ratio (ours over theirs in that round) with their spread (a pack: of the medians);"
  echo "above 1 means ours is faster (throughput) or larger (time, memory). A count (instructions, system"
  echo "calls) and peak memory are one run: they do not move with the load. The goal is what the row must reach."
  echo "Two runs agree when each median lies inside the other's bracket; on a machine shared with other"
  echo "builds (see its load below) the brackets are wider."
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
  echo "  the headless console (\`emulator_benchmark.cpp\`); libvterm into its own 25x80 screen with 8-bit"
  echo "  characters (\`libvterm_benchmark.cpp\`): both a screen in memory, neither drawing to a terminal."
  echo "  The limit row: a minimal interpreter of the same subset in \`emulator_benchmark.cpp\` (BM_Minimal…),"
  echo "  \"not measured\" while there is none. The encoder row is ours alone (a frame captured and encoded for"
  echo "  the terminal every 4 KiB and at the end of each file); libvterm has no such step, so no ratio."
  echo "  Instructions a byte: the same benchmarks once under valgrind's callgrind, counting only inside"
  echo "  AnsiWrite and vterm_input_write."
  echo "- ShowFile headless: that 1 MiB through the door's paged display with pausing off, the real FOSSIL"
  echo "  driver and a Unix socket pair (\`pakshow/benchmarks/door_benchmark.cpp\`), against the limit: the same"
  echo "  bytes copied to the same kind of socket with 64 KiB reads and writes (\`plain_copy_benchmark.cpp\`)."
  echo "- ShowFile in tmux: \`showfile_door\` (the door's console and driver, started as the door starts) in an"
  echo "  80x25 tmux pane, with a caller on tcp: that reads everything, and in local mode (\`door_showfile.cpp\`);"
  echo "  beside the peer in a like pane: \`cat\` of the same file, timed by the pane's shell. Not quite the"
  echo "  same job: cat makes tmux interpret every byte, the door sends the pane frames of its own screen."
  echo "  System calls: \`strace -f -c\` of a 64 KiB show less those of an empty one, per KiB, every kind seen."
  echo "- Idle door: the real pakshow at its pack menu through doorhost, in a tmux pane with a caller on tcp:,"
  echo "  and in local mode in a tmux pane, all over the same window; wake-ups are voluntary context switches"
  echo "  and CPU the scheduler's time, both from /proc/<pid>/task/*, beside \`blocking_read\` blocked on a TCP"
  echo "  socket and on a pane's terminal over that window (\`door_idle.cpp\`)."
  echo "- Idle callers: 64, then 500 callers through one doorhost (\`--max-callers\` as many), each door at its pack"
  echo "  menu; voluntary context switches of doorhost and of all its doors together over one window (\`doorhost_idle.cpp\`)."
  echo "- Key latency: a caller through doorhost at the idle menu presses Down and Up in turn; from each send()"
  echo "  to the first byte of the answer on its socket (\`door_keys.cpp\`); each round's p99 and p50."
  echo "- Opening a pack: every case of \`tools/pkunzip/benchmarks\`, pkunzip.exe with the door's command"
  echo "  tail and \`unzip -qq -o -j -C\` alone on the same members, in turn each iteration, 40 iterations"
  echo "  (200 members) or 7 (5,000). With DOS names both leave the same files; with long lower-case names"
  echo "  pkunzip.exe also gives every file a DOS name, which unzip alone does not: the row says so. The real"
  echo "  archives: every *.ZIP of \`QBX_ARCHIVE_DIR\` (here $QBX_ARCHIVE_DIR; PKZIP archives of the 1990s,"
  echo "  members already DOS names), 200 iterations each. Memory: after each timed run one more under"
  echo "  /usr/bin/time, the largest kept (a child started by vfork would count our peak as its own)."
  echo "- Peak memory: the door's VmHWM at the end of a whole session through doorhost (\`door_bench.cpp\`);"
  echo "  the others by /usr/bin/time."
  echo "- Not here: the fuzz targets' inputs a second. libFuzzer's rate over a time window depends on which"
  echo "  inputs its mutations reach and on the corpus it grows, and moved 8× between runs; it has no goal and"
  echo "  no peer, so it is no benchmark of the programs."
} >docs/benchmarks.md

# The README's section: the machine and the table, between its heading and the next.
awk -v machine="Machine: $machine" -v table="$table" '
  /^### Latest benchmarks/ { print; print ""; print "From `scripts/bench.sh` (how each row is measured: `docs/benchmarks.md`)."; print ""
                             print machine; print ""; print table; print ""; skip = 1; next }
  skip && /^## / { skip = 0 }
  !skip { print }' README.md >"$work/README.md"
cp "$work/README.md" README.md
