#!/usr/bin/env python3
"""Host side of the follow boot: when the guest's console says "QMP-DEL", unplugs the md member
diskmb; on "QMP-ADD", plugs the drive "hot" in as a new disk. Prints each reply.
Usage: qmp-follow.py QMP-SOCKET CONSOLE-LOG"""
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


def wait_for(marker):
    deadline = time.monotonic() + 600
    while not console_says(marker):
        if time.monotonic() > deadline:
            sys.exit(f'the guest never said {marker}')
        time.sleep(0.2)


s = socket.socket(socket.AF_UNIX)
for _ in range(100):
    try:
        s.connect(sock_path)
        break
    except OSError:
        time.sleep(0.2)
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
print('qmp_capabilities:', command('qmp_capabilities'), flush=True)
wait_for('QMP-DEL')
print('device_del diskmb:', command('device_del', id='diskmb'), flush=True)
wait_for('QMP-ADD')
print('device_add hot:', command('device_add', driver='scsi-hd', drive='hot', bus='vscsi.0', id='diskhot',
                                 product='VIGILON-HOT', serial='HOT00001'), flush=True)
