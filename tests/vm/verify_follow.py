"""Claims of the follow boot (guest-follow.sh): each change told long before the hour-long schedules
would have found it, with its delay (a measure to read, not a limit: the machine is emulated)."""


def verify(out, dev, claim, read):
    delays = {}
    for line in read('delays.txt').splitlines():
        parts = line.split()
        if len(parts) == 3:
            try:
                delays[parts[0]] = float(parts[2]) - float(parts[1])
            except ValueError:
                delays[parts[0]] = None
    log = read('Vigilon.log')

    def within(name, what):
        d = delays.get(name)
        claim(d is not None and d <= 30, f'{what} at once: {"never" if d is None else f"after {d:.2f} s"}')

    print('vigilon --headless with hour-long schedules')
    claim('following /var/log/messages as it grows' in log, 'it follows the syslog file')
    within('ioerror', f'an I/O error on {dev.get("BADSECT")} is told')
    within('vanished', f'the md member {dev.get("MEM-B")} unplugged over QMP is told as vanished')
    claim(f'{dev.get("MEM-B")}' in log and 'member of the RAID set md2' in log, '... naming the disk and its set')
    within('degraded', 'its set md2 is told as degraded')
    within('appeared', f'a drive plugged in over QMP ({dev.get("HOT")}) is listed')
    within('checked', '... and checked once its file system is mounted')
    print('clean stop')
    claim(read('vigilon.rc').strip() == '0', f'SIGTERM ends it with status 0 (status {read("vigilon.rc").strip()!r})')
