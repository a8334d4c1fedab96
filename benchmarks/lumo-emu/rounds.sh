#!/bin/bash
# Babeltrace 2 and two lumoemu builds one after the other, round after
# round, in one run, so that all of them meet the same load on a shared
# machine (single runs there move by half):
#
#   rounds.sh <rounds> <trace> <events> <streams> <scratch> <lumoemu>...
#
# <trace> is a kept benchmark trace (LUMOEMU_BENCH_KEEP=1), <events> and
# <streams> its number of events and streams; the Babeltrace 2 trace of
# the same shape is written once into <scratch>.  Each round decodes it,
# then replays <trace> with each lumoemu, without and with -b.  Every line
# gives the load average at its start and the events per second (lumoemu's
# final report: events over the replay's seconds).  The outputs go into
# <trace>, as lumoemu writes them.
set -e
here=$(cd "$(dirname "$0")" && pwd)
rounds=$1 trace=$2 events=$3 streams=$4 scratch=$5
shift 5
export LUMO_CONFIG_DIR=${LUMO_CONFIG_DIR:-$here/../../config/lumo}
load() { sed 's/.*average: //' /dev/stdin <<<"$(uptime)"; }
[ -d "$scratch/ctf" ] || /usr/bin/python3 "$here/babeltrace-decode.py" "$events" "$streams" "$scratch" write
for i in $(seq "$rounds"); do
	l=$(load)
	rate=$(/usr/bin/python3 "$here/babeltrace-decode.py" "$events" "$streams" "$scratch" decode | sed 's/.*bt2_ev_per_s=//')
	echo "round $i load $l babeltrace2 $rate"
	for flag in "" -b; do
		for emu in "$@"; do
			l=$(load)
			report=$("$emu" $flag "$trace" 2>&1 | grep "processed .* input events in")
			echo "round $i load $l $emu ${flag:-no-b} $report" |
				sed 's/lumoemu: INFO: processed \([0-9]*\) input events in \([0-9.]*\) s/\1 \2/' |
				awk '{ printf "%s %.0f\n", $0, $(NF-1) / $NF }'
		done
	done
done
