#!/usr/bin/env bash
# Periodic recovery with recovery checks over a long feed. Inside a network namespace of its
# own (unshare -n, so root): the sample feed (samples/templates.xml) to one incremental
# connection at a steady rate, the replay-service double on 127.0.0.1 answering every request
# with the feed's own messages (bench/recovery_double), and the program in decode mode with
# --recovery --recovery_check. Reports:
#   - per check, the time from the replies of its request to its completion line ("TCP
#     Recovery cheched in range"), averaged over the first and the last tenth of the checks;
#   - resident memory, sampled every 100 ms: every 10 s, its peak over the whole run, and its
#     highest value in the first and in the last tenth of the checks' span (from the replies
#     of the first request to the completion line of the last check);
#   - the time from SIGTERM, sent once the feed is done, to the program's exit, and the
#     checks still to come at that moment;
#   - the load averages of the machine at the start and at the end.
#   bench/recovery_bench.sh [datagrams, default 2000000] [datagrams/s, default 50000] [period, default 1000] [counts, default 1000]
# counts is one --count or several separated by commas, run one after the other with a table
# of their memory at the end, e.g. the three counts of the memory figures:
#   bench/recovery_bench.sh 2000000 50000 1000 1000,10000,100000
# PROGRAM is the program to measure (default: the build's brenwick); BUILD_DIR picks the build
# (default build/release, built if missing). KEEP=<folder> keeps each run's files in
# <folder>/count-<count>.
set -euo pipefail

group=239.195.30.1
port=25002
service_port=25003

if [ "${1:-}" != --inside ]; then
  set -- "${1:-2000000}" "${2:-50000}" "${3:-1000}" "${4:-1000}"
  cd "$(dirname "$0")/.."
  build=${BUILD_DIR:-$(pwd)/build/release}
  if [ ! -x "$build/brenwick" ] || [ ! -x "$build/bench/recovery_double" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENWICK_TESTS=ON -DBRENWICK_BENCH=ON >/dev/null
    cmake --build "$build" --target brenwick recovery_double
  fi
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  table=""
  for count in ${4//,/ }; do
    unshare -n env BUILD_DIR="$build" PROGRAM="${PROGRAM:-$build/brenwick}" \
      bash "$0" --inside "$1" "$2" "$3" "$count" | tee "$out"
    table="$table$(grep "^| " "$out" || true)"$'\n'
    echo
  done
  echo "| --count | checks done | peak resident memory | first tenth of the checks | last tenth | load at start, end |"
  echo "|---|---|---|---|---|---|"
  printf "%s" "$table"
  exit 0
fi
shift
root=$(pwd)
build=$BUILD_DIR
total=$1
rate=$2
period=$3
count=$4

ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

work=$(mktemp -d)
program=""
double=""
cleanup() {
  for pid in $program $double; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp -r "$work" "$KEEP/count-$count"; fi
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/configuration.xml" <<XML
<?xml version="1.0"?>
<configuration><MarketDataGroup feedType="FUT" marketID="T" marketDepth="5"><connections>
<connection><type>Incremental</type><feed>A</feed><protocol>UDP/IP</protocol><src-ip></src-ip><ip>$group</ip><port>$port</port></connection>
<connection><type>Historical Replay</type><feed>A</feed><protocol>TCP/IP</protocol><src-ip></src-ip><ip>127.0.0.1</ip><port>$service_port</port></connection>
</connections></MarketDataGroup></configuration>
XML
echo secret >"$work/pass"

mkfifo "$work/go"
"$build/bench/recovery_double" serve "$service_port" "$group" "$port" "$rate" "$total" <"$work/go" >"$work/double.txt" &
double=$!
exec 3>"$work/go"

mb() { awk -v k="$2:" '$1 == k { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

(cd "$work" && exec "$PROGRAM" decode --format json --templates "$root/samples/templates.xml" \
  --listen_address 127.0.0.1 --dump_path dump --receive_buf_size 8388608 --logon_user trader \
  --logon_password_file pass --recovery --period "$period" --count "$count" --recovery_check \
  >out.txt 2> >(exec "$build/bench/recovery_double" stamp >"$work/err.txt")) &
program=$!
"$build/bench/recovery_double" watch "$program" >"$work/rss.txt" &
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq 1 3000); do
  grep -q "Format: local time: " "$work/out.txt" 2>/dev/null && break
  sleep 0.01
done
echo go >&3

samples=""
start=$(date +%s)
while ! grep -q " sent " "$work/double.txt"; do
  sleep 1
  elapsed=$(($(date +%s) - start))
  if [ $((elapsed % 10)) -eq 0 ]; then
    samples="$samples ${elapsed}s:$(mb "$program" VmRSS)MB"
  fi
done
# the last requests of the feed, and their checks when they keep up
sleep 2
requests=$(grep -c " request " "$work/double.txt" || true)
checked=$(grep -c "TCP Recovery cheched in range" "$work/err.txt" || true)
peak=$(mb "$program" VmHWM)
t0=$(date +%s.%N)
kill -TERM "$program"
wait "$program" || true
t1=$(date +%s.%N)
program=""
sleep 0.2
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

echo "$total datagrams at $rate/s, --period $period --count $count, program $PROGRAM"
echo "load averages: at the start $load_start, at the end $load_end"
echo "resident memory:$samples"
echo "requests: $requests; checks done by the end of the feed (+2 s): $checked"
awk -v t0="$t0" -v t1="$t1" 'BEGIN { printf "SIGTERM to exit: %.3f s\n", t1 - t0 }'
awk '
  FILENAME ~ /double/ && $2 == "request" { sent[$3 " - " $4] = $1; order[n++] = $3 " - " $4 }
  FILENAME ~ /err/ && /TCP Recovery cheched in range: / { r = $0; sub(/.*range: /, "", r); done[r] = $1 }
  /ERROR: Recovery message not found/ { missing++ }
  /recovery checks not run at stop/ { print "at stop:", substr($0, index($0, $2)) }
  END {
    k = 0
    for (i = 0; i < n; i++) if (order[i] in done) { lat[k++] = done[order[i]] - sent[order[i]] }
    tenth = int(k / 10); if (tenth < 1) tenth = 1
    for (i = 0; i < tenth && i < k; i++) first += lat[i]
    for (i = k - tenth; i < k; i++) if (i >= 0) last += lat[i]
    printf "checks completed: %d of %d requests; not found reported: %d\n", k, n, missing
    printf "time from the replies to the check done, first tenth of the checks: %.2f ms, last tenth: %.2f ms\n", 1000 * first / tenth, 1000 * last / tenth
  }' "$work/double.txt" "$work/err.txt"
awk -v count="$count" -v peak="$peak" -v loads="$load_start; $load_end" '
  FILENAME ~ /double/ && $2 == "request" && !from { from = $1 }
  FILENAME ~ /err/ && /TCP Recovery cheched in range: / { to = $1; checks++ }
  FILENAME ~ /rss/ && $2 == "rss" { t[n] = $1; kb[n++] = $3; if ($3 / 1024 > peak) peak = $3 / 1024 }
  END {
    # the high-water mark read before SIGTERM, or a higher sample taken after it
    printf "peak resident memory: %.1f MB\n", peak
    tenth = (to - from) / 10
    for (i = 0; i < n; i++) {
      if (t[i] >= from && t[i] <= from + tenth && kb[i] > first) first = kb[i]
      if (t[i] >= to - tenth && t[i] <= to && kb[i] > last) last = kb[i]
    }
    printf "resident memory, highest in the first tenth of the checks: %.1f MB, in the last tenth: %.1f MB (tenths of %.1f s)\n", first / 1024, last / 1024, tenth
    printf "| %d | %d | %.1f MB | %.1f MB | %.1f MB | %s |\n", count, checks, peak, first / 1024, last / 1024, loads
  }' "$work/double.txt" "$work/err.txt" "$work/rss.txt"
tail -n 2 "$work/out.txt"
