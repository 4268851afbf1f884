#!/bin/sh
# Start-up to the first page and quit, beside `less -E` on the same file in the same
# terminal: hyperfine runs every command in one tmux pane (a real terminal, which
# answers the program's questions), with the output going to it. Then the peak memory
# (maximum resident set) of a headless and a terminal run (the latter in the pane).
#   bench/startup/startup_figures.sh BIN_DIR [OLD_BIN_DIR] [DOCUMENT]
# BIN_DIR holds the programs (build/bin); OLD_BIN_DIR, when given, an earlier build's,
# measured in the same run. DOCUMENT defaults to Vim's Korean tutor in EUC-KR.
set -eu
bin=$(realpath "$1")
old=${2:+$(realpath "$2")}
document=$(realpath "${3:-$(ls /usr/share/vim/vim*/tutor/tutor.ko.euc | head -n1)}")
out=$(mktemp -d)
trap 'tmux -L hanread-startup kill-server 2>/dev/null || true; rm -rf "$out"' EXIT
# The bookmark file of each build is left as it was found.
for dir in "$bin" $old; do cp -p "$dir/bookmark.hrb" "$out/$(echo "$dir" | tr / _).hrb" 2>/dev/null || true; done
runs() {
  for dir in "$@"; do
    for video in none terminal; do
      printf '%s\n' "-n" "$video $dir" "HANREAD_VIDEO=$video HANREAD_KEYS=esc $dir/hanread '$document' </dev/tty"
    done
  done
}
# less quits after its first screen (+q); latin1 shows EUC-KR bytes as they are.
cat > "$out/run.sh" <<SCRIPT
cd "$out"
hyperfine --warmup 20 --runs 300 --output=inherit --export-markdown "$out/times.md" \\
  -n less "LESSCHARSET=latin1 less -E +q '$document' </dev/tty" \\
  $(runs "$bin" $old | sed "s/.*/'&'/" | tr '\n' ' ') > "$out/hyperfine.txt" 2>&1
# The same runs again, 40 of each in a row from a plain shell loop, without hyperfine's
# own process between them: wall time per run.
loop() {
  start=\$(date +%s%N)
  for i in \$(seq 40); do "\$@" </dev/tty >/dev/tty; done
  echo "\$(( (\$(date +%s%N) - start) / 40000 )) us"
}
{
  echo "less: \$(loop env LESSCHARSET=latin1 less -E +q '$document')"
  for dir in $bin $old; do
    for video in none terminal; do
      echo "\$video \$dir: \$(loop env HANREAD_VIDEO=\$video HANREAD_KEYS=esc \$dir/hanread '$document')"
    done
  done
} > "$out/loop.txt"
# Peak memory in the terminal, which needs the pane: median of 21.
for dir in $bin $old; do
  for i in \$(seq 21); do
    /usr/bin/time -o "$out/peak" -f %M env HANREAD_VIDEO=terminal HANREAD_KEYS=esc \$dir/hanread '$document' </dev/tty >/dev/tty
    cat "$out/peak"
  done | sort -n | sed -n 11p > "$out/\$(echo \$dir | tr / _).peak"
done
echo done > "$out/finished"
SCRIPT
tmux -L hanread-startup new-session -d -x 100 -y 30 "sh $out/run.sh"
while [ ! -e "$out/finished" ]; do sleep 1; done
cat "$out/times.md"
echo
grep -E "^Benchmark|Time \(mean" "$out/hyperfine.txt" | sed 's/\x1b\[[0-9;]*m//g'
echo
echo "In a shell loop, 40 runs each, wall per run:"
cat "$out/loop.txt"
echo
echo "Peak memory (KiB, maximum resident set, median of 21 runs):"
peak() {
  for i in $(seq 21); do
    /usr/bin/time -f %M env HANREAD_VIDEO="$2" HANREAD_KEYS=esc "$1/hanread" "$document" 2>&1 >/dev/null </dev/null | tail -n1
  done | sort -n | sed -n 11p
}
for dir in "$bin" $old; do
  echo "  $dir headless: $(peak "$dir" none)"
done
for dir in "$bin" $old; do
  echo "  $dir in the terminal: $(cat "$out/$(echo "$dir" | tr / _).peak")"
done
for dir in "$bin" $old; do cp -p "$out/$(echo "$dir" | tr / _).hrb" "$dir/bookmark.hrb" 2>/dev/null || true; done
