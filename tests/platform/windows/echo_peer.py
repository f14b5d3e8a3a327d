#!/usr/bin/env python3
"""The far end of a serial line for the Win32 backend's tests under Wine.

Serves a pseudo-terminal, links it at the path given (Wine's dosdevices/comN),
and sends back every byte it receives until it is stopped. A chunk that
begins with DEh is sent back a fifth of a second late, as a unit's answer
that arrives while the program is already waiting for it.
"""
import os
import pty
import sys
import termios
import time
import tty

link = sys.argv[1]
master, slave = pty.openpty()
tty.setraw(slave)
name = os.ttyname(slave)
try:
    os.unlink(link)
except FileNotFoundError:
    pass
os.symlink(name, link)
print("serving", name, flush=True)
# The slave stays open here too, so that the line lives between the test's openings.
while True:
    try:
        data = os.read(master, 4096)
    except OSError:
        break
    if data[:1] == b"\xde":
        time.sleep(0.2)
    os.write(master, data)
