#!/usr/bin/env python3
"""Reads what a guest scenario wrote and says, claim by claim, whether Vigilon saw the machine as it
is. Usage: verify.py diag|monitor|helper|faults|system|raidkinds OUT-DIR. Exit status 1 when any claim fails."""
import json
import os
import re
import sys

scenario, out = sys.argv[1], sys.argv[2]
failures = []


def claim(ok, text):
    print(('  ok    ' if ok else '  FAIL  ') + text)
    if not ok:
        failures.append(text)


def read(name):
    try:
        with open(os.path.join(out, name), encoding='utf-8', errors='replace') as f:
            return f.read()
    except OSError:
        return ''


def load(name):
    try:
        return json.loads(read(name))
    except ValueError:
        claim(False, f'{name} holds JSON (standard error: {read(name[:-5] + ".err").strip()[:300]!r})')
        return {}


# The booted Debian system has drives and claims of its own.
if scenario == 'system':
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import verify_system
    verify_system.verify(out, claim, read, load)
    if failures:
        print(f'{len(failures)} claim(s) failed')
    sys.exit(1 if failures else 0)

# QEMU identity -> kernel name, as the guest found them through sysfs.
kernel = dict(line.split() for line in read('kernel-names.txt').splitlines() if len(line.split()) == 2)
if scenario not in ('raidkinds', 'follow') and len(kernel) != 8:
    claim(False, f'the guest found all eight emulated disks by model and serial (found {kernel})')
    sys.exit(1)
dev = {identity: '/dev/' + name for identity, name in kernel.items()}
SATA = ['OK', 'BADSECT', 'RAID-A', 'RAID-B', 'RAID-C', 'RAID-D']


def problems_by_device(result):
    found = {}
    for p in result.get('problems', []):
        m = re.search(r'\((/dev/[^)]+)\)', p.get('%D', ''))
        found[m.group(1) if m else p.get('%D', '')] = p
    return found


def verify_diag():
    print('inventory')
    disks = load('disks.json')
    listed = {d['device_path']: d for d in disks.get('disks', [])}
    claim(set(listed) == set(dev.values()),
          f'the disk list is exactly the emulated disks: {sorted(listed)} vs {sorted(dev.values())}')
    claim(disks.get('boot_disk') == -1, 'no boot disk in a guest that runs from memory')

    print('summary status through the pass-through')
    status = {}
    for d in disks.get('disks', []):
        s = load(f'status-{d["number"]}.json')
        status[s.get('device_path')] = s.get('meaning')
    for identity in SATA + ['NVME0001']:
        claim(status.get(dev[identity]) == 'verified', f'{identity} ({dev[identity]}) is verified: {status.get(dev[identity])}')
    claim(status.get(dev['NVME0002']) == 'failing', f'NVME0002 with critical warning 0x02 is failing: {status.get(dev["NVME0002"])}')
    claim('SMART support is: Enabled' in read('smartctl-ok-after-status.txt'),
          'S.M.A.R.T. is still enabled on the SATA disk after the status queries')

    print("the drive tool's exit status")
    rcs = dict(line.split() for line in read('smartctl-exit.txt').splitlines() if len(line.split()) == 2)
    watched = {}
    for d in disks.get('disks', []):
        w = load(f'watch-{d["number"]}.json')
        watched[w.get('device_path')] = w
    for node, rc in sorted(rcs.items()):
        w = watched.get(node, {})
        bits = [b.get('bit') for b in w.get('exit_bits', [])]
        expected = [bit for bit in range(8) if int(rc) & (1 << bit)]
        claim(w.get('exit_status') == int(rc) and bits == expected,
              f'{node}: smartctl ended with {rc}, Vigilon read {w.get("exit_status")} as bits {bits}')
    n1 = watched.get(dev['NVME0002'], {})
    claim(n1.get('status') == 'failing' and 3 in [b.get('bit') for b in n1.get('exit_bits', [])],
          f'NVME0002 with critical warning 0x02: bit 3 (disk failing), status {n1.get("status")}')
    claim(n1.get('counters', {}).get('nvme_critical_warning') == 2, f'... and its critical warning reads 0x02: {n1.get("counters")}')
    ok = watched.get(dev['OK'], {})
    claim(ok.get('serial') == 'OK0001' and ok.get('status') == 'verified' and ok.get('counters', {}).get('ata5') == 0,
          f'the healthy SATA disk: serial, status and reallocated sectors read ({ok.get("serial")}, {ok.get("status")}, {ok.get("counters")})')

    print('standby')
    standby = load('watch-standby.json')
    if 'Device is in STANDBY mode' in read('standby-check.txt'):
        claim(standby.get('asleep') is True and not standby.get('counters'),
              f'the disk in standby is left asleep by a scheduled reading: {standby.get("asleep")}, {standby.get("counters")}')
    else:
        print('  note  QEMU\'s SATA disk does not go to standby (STANDBY IMMEDIATE is accepted, CHECK POWER MODE '
              'still answers active); sleeping disks are covered by recorded outputs in the tests')
        claim(standby.get('asleep') is False and standby.get('status') == 'verified',
              f'an awake disk is read as usual after the standby request: asleep {standby.get("asleep")}, {standby.get("status")}')

    print('attribute collection')
    history = load('attributes.json').get('history', [])
    def names(identity, kind):
        return {h['name'].split(': ', 1)[-1] for h in history
                if h.get('kind') == kind and h.get('disk', '').endswith(kernel[identity])}
    for kind in (5, 6):
        claim({'Power_On_Hours', 'Reallocated_Sector_Ct'} <= names('OK', kind),
              f'kind {kind}: the SATA disk attributes are stored ({sorted(names("OK", kind))[:6]}...)')
        claim({'Available Spare', 'Percentage Used'} <= names('NVME0001', kind),
              f'kind {kind}: the NVMe health-log fields are stored ({sorted(names("NVME0001", kind))[:6]}...)')

    print('scheduled self-test')
    selftest = load('selftest.json')
    err = read('selftest.err')
    claim('unexpected output' not in err and 'terminated' not in err,
          'every SATA disk answered "Testing has begun" and was polled in time')
    claim(re.search(r'self-test: O\.K\. - All 6 disk\(s\) are O\.K\.', err) is not None,
          'the six SATA disks were judged passed from their self-test logs')
    claim({'kind': 4, 'name': 'Scheduled selftest', 'value': 1} in selftest.get('history', []),
          'the self-test set is recorded as passed')
    claim(re.search(r'# 1\s+Short offline\s+Completed without error', read('smartctl-ok-selftest-log.txt')) is not None,
          'the drive itself logged the short self-test')

    print('a self-test by hand from the disk tools (the application, driven by its window script)')
    script = read('window-script.txt')
    claim('rc=0' in script, f'the window script ran to its end: {script.strip().splitlines()[-1:] or read("window-script.err")[-300:]}')
    claim(f'click {kernel["OK"]} self-test' in script and 'panel answered: Short self-test' in script,
          'the self-test was chosen in the panel the disk tools show')
    claim(re.search(r'self-test ended: .*# 1\s+Short offline\s+Completed without error', script) is not None,
          'the window followed the test to its end and read the drive\'s log')
    claim('history: Short self-test = 1 ' in script, 'the window recorded the outcome as passed')
    stored = load('window-history.json').get('entries', [])
    claim(any(e.get('kind') == 4 and e.get('value') == 1 for e in stored),
          f'the history database holds the value after the application ended: {stored}')
    rows = {m.group(1): m.group(2) for m in re.finditer(r'^window-script: disk \d+: /media/(\S+) \| (.*)$', script, re.M)}
    failing = rows.get(kernel['NVME0002'], '')
    claim(failing.startswith('Failing (8) | ') and 'bit 3: the S.M.A.R.T. status says the disk is failing' in failing,
          f'the disk tools show the failing NVMe disk\'s exit bits decoded: {failing!r}')
    # Its warning is the temperature alone: the summary status fails, the failure risk is not high.
    claim(failing.endswith('| failure risk: low'), f'... and its failure risk low (a temperature warning only): {failing[-40:]!r}')
    healthy = rows.get(kernel['OK'], '')
    claim(healthy.startswith('No problems | ') and healthy.endswith('| failure risk: low'),
          f'... and no bit and a low failure risk for the healthy SATA disk: {healthy!r}')
    before = len(re.findall(r'^# *\d+', read('smartctl-ok-selftest-log.txt'), re.M))
    after = len(re.findall(r'^# *\d+', read('smartctl-ok-selftest-log-after-window.txt'), re.M))
    claim(after == before + 1, f'the drive logged one more self-test: {before} before, {after} after')

    print('I/O errors in the system log')
    io = load('ioerror.json')
    found = problems_by_device(io)
    claim(set(found) == {dev['BADSECT'], dev['NVME0002']},
          f'errors are on the disk with the bad sector and the failing NVMe disk only: {sorted(found)}')
    nvme = found.get(dev['NVME0002'], {}).get('%F', '')
    claim('critical medium error' in nvme, f'the NVMe disk\'s last line is the kernel\'s: {nvme[:120]!r}')
    claim(io.get('status') == 1, 'the I/O-error check status is Error')

    print('software RAID')
    healthy = load('raid-healthy.json')
    claim(healthy.get('status') == 3 and not healthy.get('problems'),
          f'two healthy md arrays are online: {healthy.get("resultText")!r}')
    degraded = problems_by_device(load('raid-degraded.json'))
    claim({k: v.get('%S') for k, v in degraded.items()} == {'md0': 'DEGRADED', 'md1': 'DEGRADED'},
          f'md0 (mdadm --fail) and md1 (failed by the kernel) are DEGRADED: { {k: v.get("%S") for k, v in degraded.items()} }')


def verify_monitor():
    log = read('Vigilon.log')
    all_lines = log.splitlines()
    lines = [l for l in all_lines if re.match(r'^\w{3} [ \d]\d \d\d:\d\d:\d\d ', l)]
    mark = int(read('warning-set-at-line').strip() or 0)
    before, after = all_lines[:mark], all_lines[mark:]
    emergency = lambda text, d: any('<Emergency>' in l and f'({d})' in l and ('predicts a disk failure' in l or 'critical warning' in l) for l in text)
    print('vigilon --headless')
    claim(any('starting (this machine)' in l for l in lines), 'the monitor started on this machine')
    claim(emergency(before, dev['NVME0002']), f'the failing NVMe disk {dev["NVME0002"]} is logged at Emergency')
    first_io_error = log.find('I/O-Error check: ERROR!')
    claim(first_io_error >= 0, 'the I/O errors are reported')
    io_text = log[first_io_error:][:600] if first_io_error >= 0 else ''
    claim(dev['BADSECT'] in io_text and dev['NVME0002'] in io_text,
          f'... on {dev["BADSECT"]} and {dev["NVME0002"]}')
    io_runs = [l for l in lines if 'I/O-Error check:' in l]
    claim(bool(io_runs) and 'O.K.' in io_runs[-1],
          f'the next I/O-error run finds nothing new (no alert of its own counted): {io_runs[-1][:100] if io_runs else None!r}')
    statuses = [l.split('<Notice>: Status: ', 1)[1] for l in lines if '<Notice>: Status: ' in l]
    first_error = statuses.index('error') if 'error' in statuses else len(statuses)
    claim(statuses[first_error:] == ['error'],
          f'once a disk fails the status stays error, with no O.K. between two runs: {statuses}')
    no_desktop = [l for l in lines if 'no desktop notification' in l]
    claim(len(no_desktop) == 1, f'without D-Bus, the missing desktop notifications are logged once ({len(no_desktop)} lines)')
    print('critical warning 0x04 set over QMP while running')
    claim('qom-set smart_critical_warning=4: {\'return\': {}}' in read('hook.log'), 'QEMU took the new warning')
    claim(not emergency(before, dev['NVME0001']), f'{dev["NVME0001"]} was not failing before')
    claim(emergency(after, dev['NVME0001']), f'{dev["NVME0001"]} is failing at the next run')
    grown = int(read('growth-seen-at-line').strip() or 0)
    growth = lambda text, d: [l for l in text if 'S.M.A.R.T. watch: ERROR!' in l and f'({d}) grew' in l]
    claim(len(growth(after, dev['NVME0001'])) == 1 and 'critical warning (NVMe): 0x04 (NVM subsystem reliability degraded) (was 0x00)' in ''.join(growth(after, dev['NVME0001'])),
          f'one growth problem for {dev["NVME0001"]}: {[l[-160:] for l in growth(after, dev["NVME0001"])]}')
    claim(any(f'({dev["NVME0001"]}) predicts' in l for l in all_lines[grown:]) and not growth(all_lines[grown:], dev['NVME0001']),
          'the run after it checks the disk again and raises none')
    claim(not growth(all_lines, dev['NVME0002']), f'{dev["NVME0002"]}, failing with 0x02 from the start, has that as its baseline: no growth')
    cost = read('vigilon-cost.txt')
    hwm = re.search(r'VmHWM:\s+(\d+)', cost)
    ticks = re.search(r'ticks (\d+) (\d+) (\d+) (\d+)', cost)
    if hwm and ticks:
        own, programs = (int(ticks.group(1)) + int(ticks.group(2))) / 100, (int(ticks.group(3)) + int(ticks.group(4))) / 100
        print(f'  (cost: peak resident memory {int(hwm.group(1)) / 1024:.1f} MiB; processor time {own:.2f} s of its own '
              f'and {programs:.2f} s of the programs it ran, in the whole run under software emulation)')
    print('clean stop')
    claim(read('vigilon.rc').strip() == '0', f'SIGTERM ends it with status 0 (status {read("vigilon.rc").strip()!r})')
    claim(lines and 'Vigilon stopping' in lines[-1], 'its last log line says it stopped')


def verify_helper():
    disks = load('disks.json').get('disks', [])
    by_path = {d['device_path']: d['number'] for d in disks}
    wanted = {'OK': 'verified', 'NVME0001': 'verified', 'NVME0002': 'failing'}
    claim(all(dev[i] in by_path for i in wanted), f'alice sees the SATA and NVMe disks: {sorted(by_path)}')
    print('alice, allowed by a polkit rule: the status through vigilon-helper')
    for identity, meaning in wanted.items():
        n = by_path.get(dev[identity])
        got = load(f'alice-status-{n}.json').get('meaning')
        claim(got == meaning, f'{identity} ({dev[identity]}) is {meaning}: {got}')
    errors = ''.join(read(f'alice-status-{n}.err') for n in by_path.values())
    claim('polkit does not allow' not in errors and 'refused access' not in errors,
          f'no refusal logged for alice: {errors.strip()[:300]!r}')
    claim('SMART support is: Enabled' in read('smartctl-ok-after.txt'), 'S.M.A.R.T. is still enabled on the SATA disk afterwards')
    history = load('alice-attributes.json').get('history', [])
    nvme = {h['name'].split(': ', 1)[-1] for h in history if h.get('kind') == 5 and h.get('disk', '').endswith(kernel['NVME0001'])}
    sata = {h['name'].split(': ', 1)[-1] for h in history if h.get('kind') == 5 and h.get('disk', '').endswith(kernel['OK'])}
    claim('Available Spare' in nvme, f'smartctl -a through the helper gave the NVMe health values: {sorted(nvme)[:6]}')
    claim('Power_On_Hours' in sata, f'... and the SATA attribute table: {sorted(sata)[:6]}')
    print('bob, in no active session and without a rule: refused')
    for identity in wanted:
        n = by_path.get(dev[identity])
        got = load(f'bob-status-{n}.json').get('meaning')
        claim(got == 'unknown', f'{identity} is unknown for bob: {got}')
    bob_errors = ''.join(read(f'bob-status-{n}.err') for n in by_path.values())
    claim(all(read(f'bob-status-{n}.err').count('polkit does not allow') == 1 for n in by_path.values())
          and 'rules.d' in bob_errors,
          f'each status run of bob logs the refusal once, with how to grant access: {bob_errors.strip()[:400]!r}')
    claim(read('bob-attributes.err').count('polkit does not allow') == 1, 'the attribute run of bob is refused too, logged once')
    claim(not [h for h in load('bob-attributes.json').get('history', []) if h.get('kind') in (5, 6)],
          'and gives no attribute values')
    print('the self-test action')
    claim('Error.NotAuthorized' in read('alice-selftest.txt'),
          f'alice, allowed to read, may not start a self-test outside an active session: {read("alice-selftest.txt").strip()[:200]!r}')
    print('the helper killed in the middle of a self-test start')
    claim('Error' in read('killed.txt'), f'the caller got an error, not an answer: {read("killed.txt").strip()[:160]!r}')
    claim('outlived' not in read('killed-tool.txt') and re.match(r'tool \d+', read('killed-tool.txt')) is not None,
          f'smartctl did not outlive the helper: {read("killed-tool.txt").strip()!r}')
    claim(load('after-kill-status.json').get('meaning') in ('verified', 'failing'),
          f'the next call started a new helper: {load("after-kill-status.json").get("meaning")}')
    print('no polkit')
    claim(load('nopolkit-status.json').get('meaning') == 'unknown', 'without polkitd the status is unknown')
    claim('cannot ask polkit' in read('nopolkit-status.err'), f'and the log says so: {read("nopolkit-status.err").strip()[:200]!r}')
    print('cost')
    memory = read('helper-memory.txt')
    rss, hwm = re.search(r'VmRSS:\s+(\d+)', memory), re.search(r'VmHWM:\s+(\d+)', memory)
    claim(re.search(r'Uid:\s+0\s', memory) is not None, 'the helper runs as root')
    if rss and hwm:
        print(f'  (helper resident memory {int(rss.group(1)) / 1024:.1f} MiB, peak {int(hwm.group(1)) / 1024:.1f} MiB)')
    idle = read('helper-idle.txt').split()
    claim(idle[:1] == ['ended'], f'the helper ended by itself when idle: {" ".join(idle)!r}')
    if idle[:1] == ['ended']:
        print(f'  (it ended {float(idle[2]) - float(idle[1]):.1f} s after the last call)')


def verify_raidkinds():
    def problems(result, short):
        return [p for p in result.get('problems', []) if p.get('%S') == short]

    def set_count(result):
        counts = [h['value'] for h in result.get('history', []) if h.get('name') == 'R.A.I.D. set count']
        return counts[-1] if counts else None

    print('no sets of the new kinds: no new warning')
    none = load('none.json')
    claim(none.get('status') == 3 and not none.get('problems') and set_count(none) == 0,
          f'with btrfs-progs and lvm2 installed and no set, the check is O.K. with 0 sets: {none.get("resultText")!r}')

    print('Btrfs RAID1')
    bad = dev.get('BTRFS-B', '?')
    healthy = load('btrfs-healthy.json')
    claim(healthy.get('status') == 3 and set_count(healthy) == 1,
          f'the healthy Btrfs RAID1 is one set, O.K.: {healthy.get("resultText")!r}')
    stats = read('error-stats.txt')
    claim(re.search(r'devinfo/2/error_stats\nwrite_errs \d+\nread_errs [1-9]', stats) is not None,
          f'the kernel counted read errors on devid 2 after the scrub: {stats.split("devinfo/2/")[-1][:80]!r}')
    log = read('Vigilon.log').splitlines()
    made, stable, removed = (int(read(f).strip() or 0) for f in ('errors-made-at-line', 'stable-at-line', 'removed-at-line'))
    growth = [line for line in log[made:] if 'R.A.I.D. check: ERROR! The error counters of' in line]
    claim(bool(growth) and (f'{bad} (disk {bad}) in data (Btrfs)' in growth[0] or f'{bad} in data (Btrfs)' in growth[0])
          and f'baseline accept {bad})' in growth[0],
          f'the monitor names the failing device and the disk to accept: {growth[:1]}')
    claim(bool(growth) and re.search(r'read errors \(read_io_errs\): 0 → [1-9]', growth[0]) is not None,
          'and tells the growing read_io_errs')
    counts = [line.split('grew since their baseline:')[-1] for line in growth]
    claim(len(counts) == len(set(counts)), f'each report is a new increase ({len(growth)} report(s) while the scrub ran)')
    after = [line for line in log[stable:removed] if 'R.A.I.D. check: ' in line]
    claim(bool(after) and 'above their baseline' in after[0] and 'ERROR!' not in after[0],
          f'once the counters stand still a run reports nothing new, the warning stays: {after[:1]}')
    lost = [line for line in log[removed:] if 'R.A.I.D. check: ERROR! 1 set(s) degraded' in line]
    claim(len(lost) >= 1 and 'Btrfs raid1' in lost[0] and 'missing, mounted degraded' in lost[0],
          f'with the drive removed and mounted degraded, the set is degraded: {lost[:1]}')
    claim(read('vigilon.rc').strip() == '0', f'the monitor ended cleanly: {read("vigilon.rc").strip()!r}')
    degraded = load('btrfs-degraded.json')
    sets = problems(degraded, 'DEGRADED')
    claim(len(sets) == 1 and sets[0].get('%D', '').strip() == 'data (Btrfs)',
          f'vigilon-diag check raid sees the degraded set too: {[p.get("%D") for p in sets]} ({degraded.get("detailText", "").strip()[:160]!r})')

    print('LVM RAID1')
    resync = load('lvm-resync.json')
    lvs = read('lvs-resync.json')
    syncing = re.search(r'"lv_name":"mirror".*?"raid_sync_action":"(\w+)".*?"copy_percent":"([\d.]+)"', lvs)
    claim(syncing is not None and syncing.group(1) in ('resync', 'recover') and float(syncing.group(2)) < 100,
          f'lvs shows the new RAID1 syncing: {syncing.groups() if syncing else lvs[:200]!r}')
    claim(resync.get('status') == 3 and set_count(resync) == 1 and not resync.get('problems'),
          f'a resync with both images present is online: {resync.get("resultText")!r}')
    lost = load('lvm-degraded.json')
    sets = problems(lost, 'DEGRADED')
    claim(len(sets) == 1 and sets[0].get('%D', '').strip() == 'vg/mirror (LVM RAID)',
          f'with one image lost the volume is degraded: {[p.get("%D") for p in sets]} ({lost.get("detailText", "").strip()[:200]!r})')


def verify_follow():
    import verify_follow as follow
    follow.verify(out, dev, claim, read)


def verify_faults():
    import verify_faults as faults
    faults.verify(out, dev, claim, read)


{'diag': verify_diag, 'monitor': verify_monitor, 'helper': verify_helper, 'faults': verify_faults,
 'raidkinds': verify_raidkinds, 'follow': verify_follow}[scenario]()
if failures:
    print(f'{len(failures)} claim(s) failed')
    sys.exit(1)
