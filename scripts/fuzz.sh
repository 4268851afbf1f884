#!/bin/sh
# Builds the libFuzzer targets of fuzz/ in build-fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target side by side for SECONDS (default
# 60). Fails when any target finds a crash, a failed check, a leak or a hang; the input
# that did it is kept in build-fuzz/fuzz-runs/TARGET/findings/ and can be replayed with
#   build-fuzz/fuzz/TARGET build-fuzz/fuzz-runs/TARGET/findings/crash-...
#   scripts/fuzz.sh          about a minute a target, as CI runs it
#   scripts/fuzz.sh 600      ten minutes a target
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DHANREAD_FUZZ=ON \
  -DHANREAD_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

# TARGET SEED-CORPUS LONGEST-INPUT: the page loop gets documents of several windows (the
# document target repeats its input up to 16 times), the command line names longer than
# the name buffer.
targets="
text_window_fuzz_double text_window 4096
text_window_fuzz_native text_window 4096
page_loop_fuzz_double page_loop 16384
page_loop_fuzz_native page_loop 16384
document_fuzz document 4096
bookmark_position_fuzz bookmark_position 4096
bookmark_fuzz bookmark 2048
key_script_fuzz key_script 1024
command_line_fuzz command_line 4608
"
runs=$build/fuzz-runs
mkdir -p "$runs"
: >"$runs/pids.$$"
while read -r target seeds longest; do
  [ -n "$target" ] || continue
  work=$runs/$target
  mkdir -p "$work/corpus" "$work/findings"
  # New inputs go to the first directory; the committed seeds are only read.
  "$build/fuzz/$target" "$work/corpus" "fuzz/corpus/$seeds" -max_total_time="$seconds" \
    -max_len="$longest" -timeout=10 -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" >"$work/log" 2>&1 &
  echo "$! $target" >>"$runs/pids.$$"
done <<TARGETS
$targets
TARGETS
failed=0
while read -r pid target; do
  if wait "$pid"; then
    echo "$target: $(grep -m1 '^stat::number_of_executed_units' "$runs/$target/log" | sed 's/.*: *//') inputs, nothing found"
  else
    failed=1
    echo "$target: FOUND A FAULT; see $runs/$target/log and $runs/$target/findings/" >&2
    tail -n 40 "$runs/$target/log" >&2
  fi
done <"$runs/pids.$$"
rm -f "$runs/pids.$$"
exit "$failed"
