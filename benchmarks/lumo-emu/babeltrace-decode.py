#!/usr/bin/python3
# Babeltrace 2 decoding a CTF trace shaped as the runtime-like lumo trace of
# the kordo replay benchmark: the same number of events and streams, one
# clock, and the same payload per event (of every 13 events, ten carry
# nothing, two a 32-bit task id, one two 32-bit numbers).
#
#   babeltrace-decode.py <events> <streams> <scratch folder> [write|decode]
#
# The trace is written once with Babeltrace 2's own CTF writer
# (sink.ctf.fs, fed by the source component below) and then decoded into
# sink.utils.dummy, so that only decoding and merging the streams are timed.
# Prints "bt2_events=<n> bt2_seconds=<s> bt2_ev_per_s=<rate>".  With
# "write" it only writes the trace into the scratch folder, with "decode"
# it only decodes the trace written there before (rounds.sh).

import os
import sys
import time

import bt2

EVENTS = int(sys.argv[1])
STREAMS = int(sys.argv[2])
SCRATCH = sys.argv[3]

# The kinds of the 13-event cycle: 0 no payload, 1 one u32, 2 two u32.
CYCLE = [0, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0]


class RuntimeLikeIterator(bt2._UserMessageIterator):
    def __init__(self, config, output_port):
        self._streams = output_port.user_data
        self._per_stream = EVENTS // STREAMS
        self._pending = self._messages()

    def _messages(self):
        for s in self._streams:
            yield self._create_stream_beginning_message(s["stream"])
        for k in range(self._per_stream):
            clock = 100 + k * STREAMS
            for i, s in enumerate(self._streams):
                kind = CYCLE[k % len(CYCLE)]
                msg = self._create_event_message(s["classes"][kind], s["stream"], clock + i)
                if kind == 1:
                    msg.event.payload_field["taskid"] = k
                elif kind == 2:
                    msg.event.payload_field["taskid"] = k
                    msg.event.payload_field["typeid"] = 1
                yield msg
        for s in self._streams:
            yield self._create_stream_end_message(s["stream"])

    def __next__(self):
        return next(self._pending)


@bt2.plugin_component_class
class RuntimeLikeSource(bt2._UserSourceComponent, message_iterator_class=RuntimeLikeIterator):
    def __init__(self, config, params, obj):
        tc = self._create_trace_class()
        cc = self._create_clock_class(frequency=1000000000)
        sc = tc.create_stream_class(default_clock_class=cc)
        # A field class belongs to one place of the trace class.
        one = tc.create_structure_field_class()
        one.append_member("taskid", tc.create_unsigned_integer_field_class(32))
        two = tc.create_structure_field_class()
        two.append_member("taskid", tc.create_unsigned_integer_field_class(32))
        two.append_member("typeid", tc.create_unsigned_integer_field_class(32))
        classes = [
            sc.create_event_class(name="nothing"),
            sc.create_event_class(name="task", payload_field_class=one),
            sc.create_event_class(name="create", payload_field_class=two),
        ]
        trace = tc()
        streams = [{"stream": trace.create_stream(sc), "classes": classes} for _ in range(STREAMS)]
        self._add_output_port("out", streams)


def write_trace(folder):
    graph = bt2.Graph()
    src = graph.add_component(RuntimeLikeSource, "src")
    sink = graph.add_component(bt2.find_plugin("ctf").sink_component_classes["fs"], "sink",
                               {"path": folder, "assume-single-trace": True})
    graph.connect_ports(src.output_ports["out"], sink.input_ports["in"])
    graph.run()


def decode(folder):
    graph = bt2.Graph()
    src = graph.add_component(bt2.find_plugin("ctf").source_component_classes["fs"], "src", {"inputs": [folder]})
    muxer = graph.add_component(bt2.find_plugin("utils").filter_component_classes["muxer"], "muxer")
    sink = graph.add_component(bt2.find_plugin("utils").sink_component_classes["dummy"], "sink")
    for i, port in enumerate(src.output_ports.values()):
        graph.connect_ports(port, muxer.input_ports["in%d" % i])
    graph.connect_ports(muxer.output_ports["out"], sink.input_ports["in"])
    start = time.monotonic()
    graph.run()
    return time.monotonic() - start


def main():
    folder = os.path.join(SCRATCH, "ctf")
    step = sys.argv[4] if len(sys.argv) > 4 else "both"
    if step != "decode":
        write_trace(folder)
    if step == "write":
        return
    seconds = decode(folder)
    events = (EVENTS // STREAMS) * STREAMS
    print("bt2_events=%d bt2_seconds=%.3f bt2_ev_per_s=%.0f" % (events, seconds, events / seconds))


if __name__ == "__main__":
    main()
