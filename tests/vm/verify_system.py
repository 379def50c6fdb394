"""The claims of the booted Debian system (system.sh, guest-system.sh), read from what the guest wrote:
the package installed by apt, the system service, the desktop users through the helper, the
package's life cycle and the service's journal. Called by verify.py with its claim and read helpers."""
import json
import os
import re

# Claims that wait for a fix of the product: their failure is shown, but does not fail the run.
# Empty this set as the fixes land.
AWAITING_FIX = set()


def verify(out, claim, read, load):
    def check(ok, text, key=None):
        if key in AWAITING_FIX and not ok:
            print('  xfail ' + text + ' (the fix has not landed yet)')
            return
        claim(ok, text)

    def lines(name):
        return read(name).splitlines()

    def fields(name):
        return dict(l.split('=', 1) for l in lines(name) if '=' in l)

    kernel = dict(l.split() for l in lines('kernel-names.txt') if len(l.split()) == 2)
    if len(kernel) != 4 or not all(kernel.values()):
        claim(False, f'the guest found the four emulated disks by serial (found {kernel})')
        return
    dev = {identity: '/dev/' + name for identity, name in kernel.items()}
    serial = {'OK': 'OK0001', 'BADSECT': 'BAD0001', 'NVME0001': 'NVME0001', 'NVME0002': 'NVME0002'}
    volume = {'OK': 'd-ok', 'BADSECT': 'd-bad', 'NVME0001': 'd-nvme0', 'NVME0002': 'd-nvme1'}
    health = {'OK': 'verified', 'BADSECT': 'verified', 'NVME0001': 'verified', 'NVME0002': 'failing'}
    seconds = read('boot-seconds').strip()
    print(f'Debian 12 booted with systemd (the whole boot took {seconds} s under software emulation)')
    claim(read('boot-state.txt').strip() == 'running' and '0 loaded units listed' in read('failed-units.txt'),
          f'the system came up with no failed unit: {read("boot-state.txt").strip()!r}')
    mounted = dict(l.split()[:2] for l in lines('mounts.txt') if len(l.split()) >= 2)
    claim(all(mounted.get(dev[i]) == '/media/' + volume[i][2:] for i in dev),
          f'each emulated disk carries a mounted file system: {mounted}')
    sessions = [dict(l.split('=', 1) for l in block.splitlines() if '=' in l) for block in read('session-details.txt').split('\n\n')]
    by_name = {s.get('Name'): s for s in sessions}
    alice, carol = by_name.get('alice', {}), by_name.get('carol', {})
    claim(alice.get('TTY') == 'tty1' and alice.get('Active') == 'yes' and alice.get('Remote') == 'no',
          f'alice has the active local session on tty1 (autologin): {alice}')
    claim(carol.get('TTY') == 'tty2' and carol.get('Active') == 'no', f'carol has an inactive local session on tty2: {carol}')

    print('apt installs the package')
    setup = [l for l in read('apt-install.txt').splitlines() if l.startswith('Setting up vigilon')]
    claim(read('apt-install.rc').strip() == '0' and setup != [],
          f'apt-get install ./vigilon_*.deb succeeded: {setup or read("apt-install.txt")[-300:]}')
    claim(lines('units-after-install.txt') == ['disabled', 'inactive', 'static', 'inactive'],
          f'a fresh install leaves the service disabled and stopped, the helper to the bus: {lines("units-after-install.txt")}')
    claim(read('ldd-missing.txt').strip() == '',
          f'every program of the package and every Qt plugin finds its libraries: {read("ldd-missing.txt")[:300]!r}')

    print('the system service')
    running = fields('service-running.txt')
    claim(running.get('ActiveState') == 'active' and running.get('SubState') == 'running'
          and running.get('UnitFileState') == 'enabled' and running.get('NRestarts') == '0',
          f'systemctl enable --now: enabled and running, never restarted: {running}')
    process = dict(re.split(r':\s*', l, 1) for l in lines('service-process.txt') if ':' in l)
    claim(process.get('Uid', '').split()[:1] == ['0'], f'it runs as root: Uid {process.get("Uid")}')
    claim(process.get('CapBnd') == '0000000000220000' and process.get('CapAmb') == '0000000000000000',
          f'... with CAP_SYS_RAWIO and CAP_SYS_ADMIN only: bounding set {process.get("CapBnd")}')
    claim(process.get('NoNewPrivs') == '1' and process.get('Seccomp') == '2',
          f'... no new privileges, a system-call filter: NoNewPrivs {process.get("NoNewPrivs")}, Seccomp {process.get("Seccomp")}')
    mounts = dict(l.split(' ', 1) for l in lines('service-mounts.txt') if ' ' in l)
    claim(mounts.get('/', '').startswith('ro') and mounts.get('/home', '').startswith('ro'),
          f'... a read-only system and no home folders: {mounts}')
    claim(lines('service-uevent-socket.txt') == ['groups 00000002'],
          f'... it listens to udevd\'s device events, not to every kernel uevent: {lines("service-uevent-socket.txt")}')
    claim(read('udev-trigger.rc').strip() == '0' and f'{dev["OK"]}' in read('udev-disk-event.txt'),
          f'... and udevd\'s event of {dev["OK"]} (udevadm trigger --action=add) is told: {read("udev-disk-event.txt").strip()[:200]!r}')
    exposure = re.search(r'Overall exposure level for vigilon.service: ([\d.]+) (\w+)', read('service-security.txt'))
    claim(exposure is not None and exposure.group(2) == 'OK',
          f'systemd-analyze security rates it: {exposure.group(0) if exposure else read("service-security.txt")[-200:]!r}')
    log = read('service-Vigilon.log')
    baselines = {d.get('serial'): d for d in load('service-baselines.json').get('disks', [])}
    for identity in dev:
        b = baselines.get(serial[identity], {})
        claim(b.get('device') == dev[identity] and f'({dev[identity]}), serial {serial[identity]}' in log,
              f'the service read {identity} ({dev[identity]}) and keeps its baseline under serial {serial[identity]}')
    claim(baselines.get('NVME0002', {}).get('counters', {}).get('nvme_critical_warning', {}).get('baseline') == 2
          and re.search(r"<Emergency>: S.M.A.R.T. status check: ERROR! .*'d-nvme1' \(%s\)" % re.escape(dev['NVME0002']), log) is not None,
          'the NVMe disk with critical warning 0x02 is reported at Emergency')
    mark = int(read('setting-at-line').strip() or 0)
    after = log.splitlines()[mark:]
    claim(any('Settings changed by another program, applied: ioerror_interval' in l for l in after)
          and read('setting.rc').strip() == '0' and read('setting-read.txt').strip() == '1',
          "the README's command (env XDG_CONFIG_HOME=/var/lib/vigilon/config vigilon-defaults write ioerror_interval -int 1) is applied by the running service")
    times = [l[:15] for l in after if 'I/O-Error check:' in l]
    claim(len(times) >= 2, f'... which runs the I/O-error check every minute from then on (runs at {times})')
    print('kernel I/O errors in the journal')
    claim(f'dev {kernel["BADSECT"]}, sector 40000' in read('kernel-io-errors.txt')
          and f'dev {kernel["NVME0002"]}, sector 40000' in read('kernel-io-errors.txt'),
          f'the reads of sector 40000 put the kernel\'s errors in the journal: {lines("kernel-io-errors.txt")[:2]}')
    found = read('service-io-errors.txt')
    claim(f'I/O Error found on disk: {dev["BADSECT"]}' in found and f'I/O Error found on disk: {dev["NVME0002"]}' in found
          and dev['OK'] not in found and dev['NVME0001'] not in found,
          f'the service found them on the two failing disks only: {found.splitlines()[:1][0][:200] if found else None!r}')
    print('the service stops')
    stopped = fields('service-stopped.txt')
    claim(read('stop.rc').strip() == '0' and stopped.get('Result') == 'success' and stopped.get('ExecMainStatus') == '0'
          and stopped.get('ActiveState') == 'inactive',
          f'systemctl stop ends it with status 0: {stopped}')
    claim(log.rstrip().splitlines()[-1:] and 'Vigilon stopping (SIGTERM)' in log.rstrip().splitlines()[-1],
          f'its last log line says it stopped: {log.rstrip().splitlines()[-1:]}')

    print("none of the false errors in the service's journal and log")
    journal = read('service-journal.txt') + log
    texts = read('service-texts.txt')
    no_bus = {}
    for l in read('service-journal.txt').splitlines():
        m = re.search(r'Vigilon\[(\d+)\]: .*no session bus', l)
        if m:
            no_bus[m.group(1)] = no_bus.get(m.group(1), 0) + 1
    check(all(n <= 1 for n in no_bus.values()),
          f'a service without a session says at most once per start that it has no desktop notifications (lines per process: {no_bus})',
          'session-bus')
    check('GetMACAddress' not in journal, f'no "GetMACAddress returned" on a machine without a network card '
          f'({journal.count("GetMACAddress")} lines)', 'mac')
    check("'kernel.log'" not in journal, 'an I/O-error alert names the journal, not "kernel.log"', 'kernel-log')
    check('diskutil' not in texts + journal and 'Macintosh' not in texts + journal,
          f'the notification texts are the Linux ones (no "diskutil", no "Macintosh"): '
          f'{[l[:70] for l in texts.splitlines() if "diskutil" in l or "Macintosh" in l]}', 'mac-texts')
    check('did not parse' not in journal,
          f'the virtio boot disk is not reported as a command line that did not parse: '
          f'{[l[l.find("S.M.A.R.T."):][:110] for l in log.splitlines() if "did not parse" in l][:1]}', 'vda')
    disks = load('service-disks.json')
    if disks.get('boot_disk', -1) == -1:
        check('boot disk: O.K.' not in journal, 'no "boot disk: O.K." where no boot disk was found', 'boot-ok')

    verify_users(out, check, claim, read, load, kernel, dev, serial, volume, health)
    verify_life_cycle(check, claim, read, lines, fields)


def verify_users(out, check, claim, read, load, kernel, dev, serial, volume, health):
    def disks_of(user):
        return {d['device_path']: d['number'] for d in load(f'session-{user}/disks.json').get('disks', [])}

    print('alice, the desktop user in the active session, through vigilon-helper and no polkit rule of her own')
    claim(read('polkit-rules.txt').strip() == '', f'no polkit rule names Vigilon: {read("polkit-rules.txt").strip()!r}')
    numbers = disks_of('alice')
    claim(all(dev[i] in numbers for i in dev), f'alice sees every emulated disk: {sorted(numbers)}')
    for identity in dev:
        n = numbers.get(dev[identity])
        got = load(f'session-alice/status-{n}.json').get('meaning')
        claim(got == health[identity] and read(f'session-alice/status-{n}.err').strip() == '',
              f'the status of {identity} ({dev[identity]}): {got}, no error {read(f"session-alice/status-{n}.err").strip()[:120]!r}')
    headless = read('session-alice/headless-Vigilon.log')
    refused = [l[l.find('S.M.A.R.T.'):][:140] for l in headless.splitlines() if 'does not serve' in l or 'polkit does not allow' in l]
    check(not refused, f"the monitor's status run (the drive tool's '-n standby -a') is served by the helper: {refused}", 'standby')
    for identity in dev:
        check(f'({dev[identity]}), serial {serial[identity]}' in headless,
              f'... and takes the baseline of {identity} under its serial {serial[identity]}', 'standby')
    for identity in dev:
        w = load(f'session-alice/watch-{numbers.get(dev[identity])}.json')
        b = w.get('baseline', {})
        check(w.get('serial') == serial[identity] and w.get('tool_ran') is True and b.get('serial') == serial[identity],
              f'the watch of {identity}: serial {w.get("serial")!r}, the drive tool ran: {w.get("tool_ran")}, '
              f'baseline under {b.get("serial")!r}', 'standby')
    n1 = load(f'session-alice/watch-{numbers.get(dev["NVME0002"])}.json')
    check(n1.get('status') == 'failing' and n1.get('baseline', {}).get('counters', {}).get('nvme_critical_warning', {}).get('baseline') == 2,
          f'... the failing NVMe disk with its critical warning 0x02 as its baseline: {n1.get("status")}', 'standby')
    history = load('session-alice/attributes.json').get('history', [])
    attrs = lambda identity: {h['name'].split(': ', 1)[-1] for h in history if h.get('kind') == 5 and h.get('disk') == volume[identity]}
    claim({'Power_On_Hours', 'Reallocated_Sector_Ct'} <= attrs('OK') and 'Available Spare' in attrs('NVME0001'),
          f'the attributes of the SATA and NVMe disks are read: {sorted(attrs("OK"))[:4]}, {sorted(attrs("NVME0001"))[:4]}')
    refused = [l for l in read('session-alice/attributes.err').splitlines() if 'does not serve' in l or 'polkit does not allow' in l]
    check(not refused, f'... with no refused request: {refused[:2]}', 'standby')

    print('alice starts a short self-test from the disk tools (the window script)')
    script = read('session-alice/window-script.txt')
    claim('rc=0' in script, f'the window script ran to its end: {script.strip().splitlines()[-1:] or read("session-alice/window-script.err")[-300:]}')
    claim(f'click {kernel["OK"]} self-test' in script and 'panel answered: Short self-test' in script,
          'the self-test was chosen in the panel of the disk tools')
    claim(re.search(r'self-test ended: .*# 1\s+Short offline\s+Completed without error', script) is not None,
          'the window followed the test to its end and read the drive\'s log')
    claim('history: Short self-test = 1 ' in script, 'the window recorded the outcome as passed')
    rows = {m.group(1): m.group(2) for m in re.finditer(r'^window-script: disk \d+: (\S+) \| (.*)$', script, re.M)}
    unread = {v: r for v, r in rows.items() if v in volume.values() and ('No answer' in r or 'Not read' in r)}
    check(rows and not unread, f'the disk tools have a reading of every disk: '
          f'{ {v: r.split(" | ")[0] for v, r in (unread or rows).items()} }', 'standby')
    helper = read('helper-journal.txt')
    claim('Started vigilon-helper.service' in helper, 'the system bus started vigilon-helper through systemd')
    check(re.search(r'-n standby -a /proc/self/fd/\d+ for', helper) is not None,
          "the helper ran the drive tool with '-n standby -a' for her", 'standby')

    print('a simulated machine from the package')
    sim = read('session-alice/simulate-machine.txt').strip()
    check(sim.startswith('/usr/share/vigilon/'), f'the package has the example machines: {sim!r}', 'simulate')
    if sim.startswith('/'):
        claim(read('session-alice/simulate.rc').strip() == '0',
              f'vigilon --headless --simulate {sim} runs and stops cleanly: {read("session-alice/simulate.out")[-200:]!r}')
    own = read('session-alice/own-files-after-simulate.txt').splitlines()
    claim(own and all(l.endswith(': OK') for l in own), f"... and leaves alice's own log, history and settings as they were: {own}")

    for user, how in (('carol', 'in an inactive session'), ('bob', 'without a session')):
        print(f'{user}, {how}: refused')
        if user == 'carol':
            claim('Active=no' in read('session-carol/session.txt'), f'carol\'s session is inactive: {read("session-carol/session.txt").split()}')
        else:
            claim(read('session-bob/session.log').startswith('none session none'), 'bob has no session')
        numbers = disks_of(user)
        claim(all(dev[i] in numbers for i in dev), f'{user} sees every emulated disk: {sorted(numbers)}')
        for identity in dev:
            n = numbers.get(dev[identity])
            err = read(f'session-{user}/status-{n}.err')
            claim(load(f'session-{user}/status-{n}.json').get('meaning') == 'unknown'
                  and err.count('polkit does not allow') == 1 and '/etc/polkit-1/rules.d/' in err,
                  f'the status of {identity} is unknown, the refusal logged once with how to grant access: {err.strip()[:90]!r}')
        attributes = read(f'session-{user}/attributes.err')
        claim(attributes.count('polkit does not allow') == 1
              and not [h for h in load(f'session-{user}/attributes.json').get('history', []) if h.get('kind') in (5, 6)],
              f'the attribute run is refused too, logged once, with no values: {attributes.strip()[:90]!r}')

    print('the helper ends when idle')
    idle = read('helper-idle.txt').split()
    claim(idle[:1] == ['inactive'], f'vigilon-helper.service ended by itself: {" ".join(idle)!r}')
    if idle[:1] == ['inactive']:
        print(f'  (it ended {float(idle[2]) - float(idle[1]):.0f} s after the last call)')


def verify_life_cycle(check, claim, read, lines, fields):
    print('upgrade with the service running')
    before = read('pid-before-upgrade').strip()
    after = lines('after-upgrade.txt')
    claim(read('apt-upgrade.rc').strip() == '0' and after[:1] and after[0].endswith('+vm1'),
          f'apt installs the repacked higher version: {after[:1]}')
    check(after[1:3] == ['active', 'enabled'], f'the service is running again after the upgrade, still enabled: {after[1:3]}', 'upgrade')
    check(len(after) >= 5 and after[3] not in ('0', before) and after[4].startswith('/usr/') and not after[4].endswith('(deleted)'),
          f'... as a new process of the new files (process {before} before, {after[3:5]} after)', 'upgrade')
    print('apt remove')
    removed = read('after-remove.txt')
    claim(read('apt-remove.rc').strip() == '0', 'apt-get remove succeeded')
    check('ActiveState=active' not in removed and 'still running' not in removed,
          f'remove stops the service: {" ".join(removed.split())[:200]!r}', 'remove')
    print('apt purge')
    claim(read('apt-purge.rc').strip() == '0', 'apt-get purge succeeded')
    check('No such file or directory' in read('state-after-purge.txt'),
          f'purge removes /var/lib/vigilon: {read("state-after-purge.txt").strip().splitlines()[:1]}', 'purge')
    existing = set(lines('found-before-install.txt'))
    left = [l for l in lines('found-after-purge.txt') if not l.startswith('/var/lib/vigilon') and l not in existing]
    # A service left running after remove keeps its runtime files (/run/systemd, private /tmp).
    check(not left and read('units-after-purge.txt').strip() == '',
          f'nothing else of the package is left (find / -iname "*vigilon*", the units): {left[:6]}', 'remove')
    kept = lines('alice-files-after-purge.txt')
    claim('/home/alice/.local/share/Vigilon' in kept and '/home/alice/.config/com.quorvex.Vigilon.plist' in kept,
          f"... and alice's own settings, log and history stay: {kept}")
