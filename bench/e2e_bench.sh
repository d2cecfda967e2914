#!/usr/bin/env bash
# Times the whole program on large raw dumps of the codec benchmark's market-data mix
# (bench/templates.xml): "decode --bin_dump" to JSON and "analyse --file", each at two file
# sizes, to show the rate and that peak memory does not grow with the file.
#   bench/e2e_bench.sh [messages of the large file, default 2000000]
# BUILD_DIR picks the build to time (default build/release, built if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
large=${1:-2000000}
small=$((large / 4))
build=${BUILD_DIR:-$root/build/release}

if [ ! -x /usr/bin/time ]; then
  bash scripts/install-deps.sh
fi
if [ ! -x "$build/brenwick" ] || [ ! -x "$build/bench/large_dump_gen" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target brenwick large_dump_gen
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# runs the command under GNU time; prints: wall seconds, CPU seconds (user + system), peak RSS in kB
measure() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt" || {
    echo "FAILED: $*" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  }
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; wall = s }
    /User time \(seconds\)/ { cpu += $2 }
    /System time \(seconds\)/ { cpu += $2 }
    /Maximum resident set size/ { rss = $2 }
    END { printf "%s %s %s\n", wall, cpu, rss }' "$work/time.txt"
}

# msgs_per_s and MB_per_s are over the wall time; msgs_per_cpu_s over the CPU time the
# process used, which is what one core gives when the machine is shared.
printf "%-8s %10s %8s %8s %8s %12s %9s %15s %8s\n" mode messages MB wall_s cpu_s msgs_per_s MB_per_s msgs_per_cpu_s peak_MB
for count in "$small" "$large"; do
  dump="$work/mix_$count.dump"
  "$build/bench/large_dump_gen" "$dump" "$count" >/dev/null
  bytes=$(stat -c %s "$dump")
  for mode in decode analyse; do
    if [ "$mode" = decode ]; then
      args=(decode --file "$dump" --bin_dump --templates bench/templates.xml)
    else
      args=(analyse --file "$dump" --templates bench/templates.xml)
    fi
    measure "$build/brenwick" "${args[@]}" >"$work/measured.txt"
    read -r wall cpu rss <"$work/measured.txt"
    if [ "$mode" = decode ]; then
      decoded=$(grep -c '"MsgSeqNum"' "$dump.json" || true)
      if [ "$decoded" != "$count" ]; then
        echo "decode wrote $decoded messages of $count" >&2
        exit 1
      fi
    fi
    awk -v m="$mode" -v n="$count" -v b="$bytes" -v w="$wall" -v c="$cpu" -v r="$rss" 'BEGIN {
      if (w <= 0) w = 0.001
      if (c <= 0) c = 0.001
      printf "%-8s %10d %8.1f %8.2f %8.2f %12.0f %9.1f %15.0f %8.1f\n", m, n, b / 1e6, w, c, n / w, b / 1e6 / w, n / c, r / 1024 }'
    rm -f "$dump.json" "$dump.txt"
  done
  rm -f "$dump"
done
