#!/usr/bin/env bash
# Live receiving benchmark. Inside a network namespace of its own (unshare -n, so root), sends
# the codec benchmark's market-data mix (bench/templates.xml) to one connection at increasing
# rates for a fixed time each and reports, for one mode of the program:
#   - per rate: the rate reached, datagrams sent and taken by the program (its statistics
#     count), datagrams the kernel dropped for a full socket buffer, CPU of the program per
#     datagram;
#   - the highest rate with no datagram lost (the rates are tried in the order given, up to
#     the first one that loses any);
#   - a long run at that rate: resident memory along the way and its peak.
#   bench/live_bench.sh [mode: dump (default), decode or analyse] [seconds per rate, default 5] [rates ...]
# LONG_SECONDS (default 60) is the length of the long run. BUILD_DIR picks the build (default
# build/release, built if missing).
set -euo pipefail

group=239.195.20.1
port=25001

if [ "${1:-}" != --inside ]; then
  cd "$(dirname "$0")/.."
  build=${BUILD_DIR:-$(pwd)/build/release}
  if [ ! -x "$build/brenwick" ] || [ ! -x "$build/bench/live_sender" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target brenwick live_sender
  fi
  exec unshare -n env BUILD_DIR="$build" bash "$0" --inside "$@"
fi
shift
root=$(pwd)
build=$BUILD_DIR
mode=${1:-dump}
step_seconds=${2:-5}
shift $(($# < 2 ? $# : 2))
rates=("$@")
if [ ${#rates[@]} -eq 0 ]; then
  rates=(25000 50000 100000 150000 200000 300000 400000)
fi
long_seconds=${LONG_SECONDS:-60}

ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

work=$(mktemp -d)
program=""
cleanup() {
  if [ -n "$program" ]; then
    kill -KILL "$program" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/configuration.xml" <<EOF
<configuration><MarketDataGroup feedType="BENCH"><connections><connection>
<type>Incremental</type><feed>A</feed><protocol>UDP/IP</protocol>
<ip>$group</ip><port>$port</port>
</connection></connections></MarketDataGroup></configuration>
EOF

case "$mode" in
dump) mode_args=(dump) ;;
decode) mode_args=(decode --format json --templates "$root/bench/templates.xml") ;;
analyse) mode_args=(analyse --gaps -s --templates "$root/bench/templates.xml") ;;
*)
  echo "unknown mode: $mode" >&2
  exit 2
  ;;
esac

ticks=$(getconf CLK_TCK)
# user + system CPU ticks of a process
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# a line of /proc/<pid>/status in MB
status_mb() { awk -v k="$2:" '$1 == k { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
# datagrams the kernel dropped because a socket buffer was full
rcvbuf_errors() { awk '/^Udp:/ { if (n++) print $6 }' /proc/net/snmp; }
# the packets count of the program's last statistics line
taken() { sed -n 's/^.*: \([0-9][0-9]*\), [0-9][0-9]*, [0-9][0-9]*, .*$/\1/p' "$work/out.txt" | tail -n 1; }

# Starts the program; returns 1 when it ended instead of receiving.
start_program() {
  rm -rf "$work/dump"
  (cd "$work" && exec "$build/brenwick" "${mode_args[@]}" --listen_address 127.0.0.1 --dump_path dump \
    --delay 200 --receive_buf_size 4194304 >out.txt 2>err.txt) &
  program=$!
  for _ in $(seq 1 3000); do
    if grep -q "Format: local time: " "$work/out.txt" 2>/dev/null; then
      return 0
    fi
    if ! kill -0 "$program" 2>/dev/null; then
      wait "$program" || true
      program=""
      return 1
    fi
    sleep 0.01
  done
  echo "the program did not start" >&2
  exit 1
}

stop_program() {
  kill -TERM "$program"
  wait "$program" || {
    echo "the program failed:" >&2
    cat "$work/err.txt" >&2
    exit 1
  }
  program=""
}

# Waits until the program has taken every sent datagram or takes no more.
settle() {
  local want=$1 last="" same=0
  while :; do
    sleep 0.25
    local now
    now=$(taken)
    if [ "${now:-0}" -ge "$want" ]; then
      return
    fi
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      if [ "$same" -ge 8 ]; then
        return
      fi
    else
      same=0
    fi
    last=$now
  done
}

if ! start_program; then
  cat "$work/err.txt" >&2
  exit 1
fi
stop_program

echo "mode $mode, one connection, $step_seconds s per rate; socket buffer: --receive_buf_size 4194304 (the kernel caps it at net.core.rmem_max = $(sysctl -n net.core.rmem_max))"
printf "%10s %10s %10s %10s %8s %8s %14s\n" target_rate rate sent taken lost dropped cpu_us_per_dgm
best=0
for rate in "${rates[@]}"; do
  start_program
  cpu0=$(cpu_ticks "$program")
  drops0=$(rcvbuf_errors)
  read -r sent bytes seconds < <("$build/bench/live_sender" "$group" "$port" "$rate" "$step_seconds" |
    sed 's/[a-z]*=//g')
  settle "$sent"
  cpu1=$(cpu_ticks "$program")
  got=$(taken)
  drops=$(($(rcvbuf_errors) - drops0))
  stop_program
  if [ "$mode" = dump ]; then
    # the dump holds exactly the bytes sent when nothing was lost
    dumped=$(find "$work/dump" -name '*.dump' -printf '%s\n' | head -n 1)
    if [ "$got" -eq "$sent" ] && [ "$dumped" -ne "$bytes" ]; then
      echo "dump holds $dumped bytes of $bytes sent" >&2
      exit 1
    fi
  fi
  awk -v t="$rate" -v s="$sent" -v sec="$seconds" -v g="$got" -v d="$drops" -v c=$((cpu1 - cpu0)) -v hz="$ticks" \
    'BEGIN { printf "%10d %10.0f %10d %10d %8d %8d %14.2f\n", t, s / sec, s, g, s - g, d, g ? c / hz * 1e6 / g : 0 }'
  rm -rf "$work/dump"
  if [ "$got" -ne "$sent" ]; then
    break
  fi
  best=$rate
  best_reached=$(awk -v s="$sent" -v sec="$seconds" 'BEGIN { printf "%.0f", s / sec }')
done
if [ "$best" -eq 0 ]; then
  echo "no rate without loss"
  exit 0
fi
# The sender may fall short of a high target rate: what counts is the rate it reached.
echo "highest rate without loss: $best_reached datagrams/s (target $best)"

echo "long run: $long_seconds s at $best datagrams/s"
start_program
"$build/bench/live_sender" "$group" "$port" "$best" "$long_seconds" >"$work/sender.txt" &
sender=$!
samples=""
for s in $(seq 1 "$long_seconds"); do
  sleep 1
  if [ $((s % 10)) -eq 0 ] || [ "$s" -eq 1 ]; then
    samples="$samples ${s}s:$(status_mb "$program" VmRSS)MB"
  fi
done
wait "$sender"
read -r sent _ _ < <(sed 's/[a-z]*=//g' "$work/sender.txt")
settle "$sent"
got=$(taken)
peak=$(status_mb "$program" VmHWM)
stop_program
echo "resident memory:$samples"
echo "peak resident memory: $peak MB; sent $sent, taken $got, lost $((sent - got))"
