#!/usr/bin/env python3
# Runs a target program that a test starts (a helper program, a
# "threadsafe" death-test child) under the emulator:
#   run-emulated.py <emulator> <emulator options...> <program> <arguments...>
# The emulator adds a line "qemu: uncaught target signal N (...) - core
# dumped" to standard error when the program dies of a signal; the test reads
# the program's output alone, so that line is dropped.  This
# process then ends as the emulator ended, of the same signal if it was one,
# so that the test sees the program's fate.  Every inherited descriptor
# (the death test's status pipe among them) passes through untouched.
import os
import re
import resource
import signal
import subprocess
import sys

EMULATOR_LINE = re.compile(rb"^qemu: uncaught target signal [0-9]+ \([^)]*\) - core dumped\n?$")

child = subprocess.Popen(sys.argv[1:], stderr=subprocess.PIPE, close_fds=False)
for line in iter(child.stderr.readline, b""):
    if not EMULATOR_LINE.match(line):
        sys.stderr.buffer.write(line)
        sys.stderr.buffer.flush()
status = child.wait()
if status < 0:
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    signal.signal(-status, signal.SIG_DFL)
    os.kill(os.getpid(), -status)
sys.exit(status)
