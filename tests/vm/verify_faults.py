"""The claims of the faults scenario (guest-faults.sh), used by verify.py: for each event the fault
layer made, what smartd said and what Vigilon said, and whether Vigilon told it as its rules say:
named, at the first run after the change, once per change (a grown counter) or at every run (a
state that stays: the summary status, an attribute failing now), and the failure-risk band in the
metrics export after that run. Writes the side-by-side table to OUT/comparison.md."""
import calendar
import os
import re
import time

# Every event: the disk (QEMU identity), the phase of guest-faults.sh that made it, what smartd
# says (a pattern; None: nothing expected), what Vigilon says (all of these in one line of its log
# naming the disk), how often (once: exactly one line in the whole run; every: one at each run from
# the change on; baseline: a notice of its first reading, no problem), and the band after it. Its
# alerts (logged without a desktop) follow the same rule; they hold the same words as the line
# unless 'alert' says which.
EVENTS = [
    dict(name='pre-fail attribute 5 failing now (value 30, threshold 36) while the health passes, already when first seen',
         disk='BADSECT', phase='start', smartd=r'Failed SMART (usage|prefailure) Attribute: 5 ',
         vigilon=['at or below their failure thresholds now', 'pre-fail attribute 5 Reallocated_Sector_Ct (value 30, threshold 36)'],
         rule='every', band=3),
    dict(name='ATA error log with 2 errors when first seen', disk='RAID-A', phase='start', smartd=None,
         vigilon=['baseline of disk', "errors in the drive's error log (ATA error count) 2"], rule='baseline', band=2),
    dict(name='NVMe critical warning 0x02 (temperature) when first seen', disk='NVME0002', phase='start',
         smartd=r'Critical Warning \(0x02\): Temperature', vigilon=['summary status of disk', 'temperature'],
         absent='predicts a disk failure', alert=['NVMe critical warning 0x02'], rule='every', band='not high'),
    dict(name='ATA 5, 187, 197, 198 grow (raw 0 → 8, 3, 4, 2)', disk='OK', phase='grow',
         smartd=r'Currently unreadable \(pending\) sectors|Offline uncorrectable sectors',
         vigilon=['grew since its baseline', 'ATA 5): 0 → 8', 'ATA 187): 0 → 3', 'ATA 197): 0 → 4', 'ATA 198): 0 → 2'],
         rule='once', band=3),
    dict(name='SMART RETURN STATUS says failing', disk='RAID-B', phase='grow', smartd=r'FAILED SMART self-check',
         vigilon=['summary status of disk', 'predicts a disk failure'], alert=["(status: 'FAILING')"], rule='every', band=3),
    dict(name='pre-fail attribute 5 failing now (value 100 → 30, raw 0 → 400) while the health passes', disk='RAID-D',
         phase='grow', smartd=r'Failed SMART (usage|prefailure) Attribute: 5 ',
         vigilon=['at or below their failure thresholds now', 'pre-fail attribute 5 Reallocated_Sector_Ct (value 30, threshold 36)'],
         rule='every', band=3),
    dict(name='... and its raw value grew (0 → 400)', disk='RAID-D', phase='grow', smartd=None,
         vigilon=['grew since its baseline', 'ATA 5): 0 → 400'], rule='once', band=3),
    dict(name='a failed self-test (read failure)', disk='RAID-C', phase='grow',
         smartd=r'Self-Test Log error count increased from 0 to 1|previous self-test completed with error',
         vigilon=['grew since its baseline', "failed self-tests in the drive's log: 0 → 1"], rule='once', band=3),
    dict(name='ATA error log 2 → 5 errors', disk='RAID-A', phase='grow', smartd=r'ATA error count increased from 2 to 5',
         vigilon=['grew since its baseline', "errors in the drive's error log (ATA error count): 2 → 5"], rule='once', band=2),
    dict(name='NVMe media errors 0 → 3 and error log entries 0 → 3', disk='NVME0001', phase='grow',
         smartd=r'Media and Data Integrity|media error|number of Error Log entries increased from 0 to 3',
         vigilon=['grew since its baseline', 'media and data integrity errors (NVMe): 0 → 3',
                  'error information log entries (NVMe): 0 → 3'], rule='once', band=3),
    dict(name='ATA 5 grows again (raw 8 → 16)', disk='OK', phase='again', smartd=None,
         vigilon=['grew since its baseline', 'ATA 5): 8 → 16'], rule='once', band=3),
    dict(name='a second failed self-test', disk='RAID-C', phase='again', smartd=r'Self-Test Log error count increased from 1 to 2',
         vigilon=['grew since its baseline', "failed self-tests in the drive's log: 1 → 2"], rule='once', band=3),
    dict(name='NVMe available spare 5 % below its threshold 10 % (critical warning 0x01)', disk='NVME0001', phase='again',
         smartd=r'Critical Warning \(0x01\): LowSpare',
         vigilon=['grew since its baseline', 'critical warning (NVMe): 0x01 (available spare below its threshold) (was 0x00)'],
         rule='once', band=3),
    dict(name='... and the summary status names the warning', disk='NVME0001', phase='again',
         smartd=r'Critical Warning \(0x01\): LowSpare',
         vigilon=['summary status of disk', 'predicts a disk failure', 'spare'], alert=['NVMe critical warning 0x01'],
         rule='every', band=3),
]
PHASES = ['start', 'grow', 'again', 'still']
STAMP = re.compile(r'^(\w{3} [ \d]\d \d\d:\d\d:\d\d) ')


def stamp_seconds(line, year):
    m = STAMP.match(line)
    if not m:
        return None
    return calendar.timegm(time.strptime(f'{year} {m.group(1)}', '%Y %b %d %H:%M:%S'))


def risk_levels(text):
    levels = {}
    for m in re.finditer(r'^vigilon_disk_failure_risk_level\{device="([^"]+)"[^}]*\} (\d+)', text, re.M):
        levels[m.group(1)] = int(m.group(2))
    return levels


def verify(out, dev, claim, read):
    phases = dict(line.split() for line in read('phases.txt').splitlines() if len(line.split()) == 2)
    if set(PHASES) - set(phases):
        claim(False, f'the guest went through every phase: {phases}')
        return
    at = {p: int(v) for p, v in phases.items()}
    year = time.gmtime(at['start']).tm_year
    metrics = {p: risk_levels(read(f'metrics-{p}.prom')) for p in PHASES}

    def entries(text):
        # (time, text) of each line with a time stamp, with the lines that continue it
        found = []
        for line in text.splitlines():
            t = stamp_seconds(line, year)
            if t is not None:
                found.append([t, line])
            elif found:
                found[-1][1] += '\n' + line
        return [tuple(e) for e in found]

    smartd_lines = [(t, l) for t, l in entries(read('messages')) if 'smartd[' in l and 'Device: ' in l]
    log = entries(read('Vigilon.log'))
    vigilon_lines = [(t, l) for t, l in log if re.search(r'<\w+>: S\.M\.A\.R\.T\. (watch|status check)', l)]
    alerts = [(t, l) for t, l in log if '<Notice>: Alert: ' in l]
    told = [(t, l) for t, l in vigilon_lines if re.search(r'<(Error|Emergency|Warning)>', l)]

    print('the fault layer')
    layer = read('faults.log')
    programs = {m.group(1) for m in re.finditer(r'^([\w-]+)\[\d+\] ', layer, re.M)}
    claim({'smartd', 'smartctl'} <= programs and any(p.startswith('vigilon') for p in programs),
          f'smartd, smartctl and Vigilon\'s own pass-through read the drives through the layer: {sorted(programs)}')
    end = lambda identity: read(f'smartctl-end-{dev[identity][5:].removesuffix("n1")}.txt')
    claim(re.search(r'^ *5 Reallocated_Sector_Ct .* 030 +030 +036 .*FAILING_NOW +400$', end('BADSECT'), re.M) is not None,
          'smartctl prints FAILING_NOW for the attribute the layer set to 30 at threshold 36')
    claim('SMART overall-health self-assessment test result: FAILED!' in end('RAID-B'), 'smartctl reads the failing health')
    claim(len(re.findall(r'^# *\d+ +Short offline +Completed: read failure', end('RAID-C'), re.M)) == 2,
          'smartctl lists the two failed self-tests')
    claim(re.search(r'ATA Error Count: 5\b', end('RAID-A')) is not None, 'smartctl reads 5 errors in the error log')
    claim(re.search(r'Media and Data Integrity Errors: +3$', end('NVME0001'), re.M) is not None
          and re.search(r'Available Spare: +5%', end('NVME0001')) is not None, 'smartctl reads the NVMe media errors and spare')

    rows = []
    accounted = set()
    for e in EVENTS:
        d = dev[e['disk']]
        since = at[e['phase']]
        later = [p for p in PHASES if at[p] >= since]
        print(f'{e["name"]} ({e["disk"]}, {d})')
        smartd_dev = re.escape(d.removesuffix('n1'))  # smartd names the NVMe controller
        said = [(t, l) for t, l in smartd_lines if t >= since - 1 and e['smartd']
                and re.search(rf'Device: {smartd_dev}[ ,]', l) and re.search(e['smartd'], l)]
        if e['smartd']:
            claim(bool(said), f'smartd saw it too (the layer works for it): {said[0][1][16:140] if said else None!r}')
        mine = [(t, l) for t, l in vigilon_lines if t >= since - 1 and f'({d})' in l and all(s in l for s in e['vigilon'])
                and not (e.get('absent') and e['absent'] in l)]
        accounted.update(l for _, l in mine)
        if e['rule'] != 'baseline':
            shown = [(t, l) for t, l in alerts if t >= since - 1 and f'({d})' in l and all(s in l for s in e.get('alert', e['vigilon']))]
        next_phase = later[1] if len(later) > 1 else None
        claim(bool(mine) and (next_phase is None or mine[0][0] <= at[next_phase]),
              f'Vigilon names it at its first run after the change: {mine[0][1][16:300] if mine else None!r}')
        if e['rule'] == 'once':
            claim(len(mine) == 1 and len(shown) == 1, f'... once for the change ({len(mine)} lines, {len(shown)} alerts)')
        elif e['rule'] == 'every':
            claim(len(mine) == len(later) and len(shown) == len(later),
                  f'... at every run while it lasts ({len(mine)} lines, {len(shown)} alerts in {len(later)} runs)')
        else:
            shown = []
        band = metrics[e['phase']].get(d)
        if e['band'] == 'not high':
            claim(band is not None and band < 3, f'... its failure risk is not high: {band}')
        else:
            claim(band == e['band'], f'... its failure risk is {e["band"]}: {band}')
        rows.append((e, said, mine, shown, band))

    print('nothing else')
    stray = [l for _, l in told if l not in accounted]
    claim(not stray, f'Vigilon raised no problem the layer did not make: {[l[16:200] for l in stray]}')
    claim(read('vigilon.rc').strip() == '0', f'SIGTERM ends Vigilon with status 0 ({read("vigilon.rc").strip()!r})')
    write_table(os.path.join(out, 'comparison.md'), rows, at)


def quote(line, after):
    text = line.split('\n', 1)[0].split(after, 1)[-1].strip()
    text = re.sub(r'^/dev/\S+( \[SAT\])?, ', '', text)  # smartd's device name
    text = re.sub(r'^(ERROR! |S\.M\.A\.R\.T\. (watch|status check): )+', '', text)
    text = re.sub(r' (Once you have looked at the disk|A pre-fail attribute there predicts).*$', '', text)
    return text.replace('|', '\\|')


def when(lines, since):
    more = len(lines) - 1
    return f'after {lines[0][0] - since} s' + (', then once more' if more == 1 else f', then {more} times more' if more else '')


def write_table(path, rows, at):
    """The comparison as docs/compared-with-smartd.md has it: one row an event."""
    band = {1: 'low', 2: 'elevated', 3: 'high', None: 'unknown'}
    out = ['| Event | smartd said | Vigilon said | Vigilon\'s failure risk |', '|---|---|---|---|']
    for e, said, mine, shown, level in rows:
        since = at[e['phase']]
        smartd_text = f'“{quote(said[0][1], "Device: ")}” {when(said, since)}' if said else '—'
        if mine:
            alerts = f'{len(shown)} alert{"s" if len(shown) != 1 else ""}' if e['rule'] != 'baseline' else 'no alert'
            mine_text = f'“{quote(mine[0][1], ">: ")}” {when(mine, since)}; {alerts}'
        else:
            mine_text = '—'
        out.append(f'| {e["name"]} | {smartd_text} | {mine_text} | {band.get(level, level)} |')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')
