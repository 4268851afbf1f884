#!/bin/sh
# Page drawing and page turns of two builds side by side: each build's benchmarks run in
# turn, round after round, on the same CPUs, so that a loaded machine weighs on both
# alike; prints the least and the median time of every case (a page turn's time a page).
#   bench/text/render_figures.sh BUILD OLD_BUILD [ROUNDS] [CPUS] [FILTER]
# BUILD and OLD_BUILD are build directories (build/bench/text_bench_* in each).
set -eu
new=$1
old=$2
rounds=${3:-5}
cpus=${4:-8,9}
filter=${5:-'Render.*Page/0$|RenderSymbolsAndHanjaPage/0/.|RenderDenseHangulPage/1|PageTurnDebianFaq'}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for round in $(seq "$rounds"); do
  for variant in double native; do
    for build in "$old" "$new"; do
      taskset -c "$cpus" "$build/bench/text_bench_$variant" --benchmark_filter="$filter" --benchmark_min_time=0.2 \
        --benchmark_repetitions=5 2>/dev/null |
        awk -v build="$build" -v variant="$variant" '/^BM/ && !/_(mean|median|stddev|cv) / {
          time = $2
          for (i = 1; i <= NF; ++i) if ($i ~ /^per_page=/) { time = substr($i, 10); sub(/us$/, "", time); time *= 1000 }
          print variant, $1, build, time
        }' >>"$out"
    done
  done
done
# One line a case and build: the least and the median of its runs, in nanoseconds.
sort -k1,1 -k2,2 -k3,3 -k4,4n "$out" | awk '
  function flush() { if (n > 0) printf "%-7s %-34s %-28s least %8.0f  median %8.0f  (%d runs)\n", v, c, b, t[1], t[int((n + 1) / 2)], n }
  { if ($1 != v || $2 != c || $3 != b) { flush(); v = $1; c = $2; b = $3; n = 0 } t[++n] = $4 }
  END { flush() }'
