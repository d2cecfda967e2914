#!/bin/sh
# Makes the loopback captures of this folder: tcpdump on lo (Ethernet, link type 1), on any
# as Linux cooked (113) and on any as its default Linux cooked v2 (276), each with micro- and
# nanosecond time stamps, while send_datagrams sends five datagrams to 127.0.0.1:31999 from
# port 40001. Needs root, tcpdump and a C++ compiler. Run from anywhere.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -I"$root/tests" -o "$work/send" "$here/send_datagrams.cpp"

capture() { # name, tcpdump interface options...
    name=$1
    shift
    timeout 20 tcpdump "$@" -U -c 5 -w "$work/$name.pcap" 'udp and dst port 31999' 2>"$work/$name.log" &
    pid=$!
    i=0
    until grep -q listening "$work/$name.log"; do
        i=$((i + 1))
        [ $i -lt 100 ] || { echo "tcpdump did not start for $name" >&2; cat "$work/$name.log" >&2; exit 1; }
        sleep 0.1
    done
    "$work/send" 31999 40001
    wait $pid
    cp "$work/$name.pcap" "$here/$name.pcap"
    echo "$name: $(grep listening "$work/$name.log")"
}

capture lo_micro -i lo
capture lo_nano -i lo --nano
capture any_sll_micro -i any -y LINUX_SLL
capture any_sll_nano -i any -y LINUX_SLL --nano
capture any_sll2_micro -i any
capture any_sll2_nano -i any --nano
