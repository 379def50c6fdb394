#!/usr/bin/env python3
"""Host side of the monitor scenario: when the guest's console says "QMP-SET-WARNING", sets the
critical-warning bits of the NVMe drive nvme0 to 0x04 over QMP.
Usage: qmp-warning.py QMP-SOCKET CONSOLE-LOG"""
import json
import socket
import sys
import time

sock_path, console = sys.argv[1], sys.argv[2]


def console_says(marker):
    try:
        with open(console, 'rb') as f:
            return marker.encode() in f.read()
    except OSError:
        return False


deadline = time.monotonic() + 600
while not console_says('QMP-SET-WARNING'):
    if time.monotonic() > deadline:
        sys.exit('the guest never asked for the warning')
    time.sleep(0.5)

s = socket.socket(socket.AF_UNIX)
s.connect(sock_path)
f = s.makefile('rw')


def command(name, **arguments):
    request = {'execute': name}
    if arguments:
        request['arguments'] = arguments
    f.write(json.dumps(request) + '\n')
    f.flush()
    while True:
        reply = json.loads(f.readline())
        if 'return' in reply or 'error' in reply:
            return reply


json.loads(f.readline())  # the greeting
print('qmp_capabilities:', command('qmp_capabilities'))
reply = command('qom-set', path='/machine/peripheral/nvme0', property='smart_critical_warning', value=4)
print('qom-set smart_critical_warning=4:', reply)
sys.exit(1 if 'error' in reply else 0)
