#!/usr/bin/env python3
"""The table of bench/vm_drives.sh from the guest's results: per drive the medians of the status
run against `smartctl -H` and of the attribute collection against `smartctl -a`, each with its
ratio; the system calls of one status run of all drives against smartd's."""
import collections
import re
import sys
from pathlib import Path

out = Path(sys.argv[1])
names = {}  # kernel name -> the rig's drive
for line in (out / "kernel-names.txt").read_text().split("\n"):
    if line.strip():
        drive, kernel = line.split()[:2]
        names[kernel] = drive


def drive_of(device):
    base = device.rsplit("/", 1)[-1]
    for kernel, drive in names.items():
        if kernel == base or kernel.startswith(base + "n"):
            return drive
    return base




def ms(v):
    return "%.0f" % (v * 1000)


def pair(m):
    return "%s / %s" % (ms(m[0]), ms(m[1]))


def ratio(a, b):
    return "%.2f / %.2f" % (a[0] / b[0] if b[0] else 0, a[1] / b[1] if b[1] else 0)


def read_rows(path):
    rows = collections.OrderedDict()
    if not path.exists():
        return rows
    for line in path.read_text().split("\n"):
        f = line.split()
        if len(f) != 11 or f[0] != "MEASURE":
            continue
        measure, device, reps = f[1], f[3], int(f[4])
        wall_med, cpu_med, wall_min, wall_max = float(f[5]), float(f[7]), float(f[9]), float(f[10])
        rows.setdefault(drive_of(device), {})[measure] = (wall_med, cpu_med, wall_min, wall_max, reps)
    return rows


def table(rows, title):
    print("%s; median of %d runs, ms wall / ms CPU (children included); ratios wall / CPU"
          % (title, next(iter(rows.values()))["status-run"][4]))
    head = ("drive", "smartctl -H", "status run", "run/-H", "run spread", "smartctl -a", "attributes", "attr/-a")
    print("%-10s %13s %13s %12s %12s %13s %13s %12s" % head)
    sums = collections.defaultdict(lambda: [0.0, 0.0])
    for drive, m in rows.items():
        h, s, a, c = m["smartctl-H"], m["status-run"], m["smartctl-a"], m["attributes"]
        for key, v in (("H", h), ("s", s), ("a", a), ("c", c)):
            sums[key][0] += v[0]
            sums[key][1] += v[1]
        print("%-10s %13s %13s %12s %12s %13s %13s %12s" % (drive, pair(h), pair(s), ratio(s, h), "%s-%s" % (ms(s[2]), ms(s[3])),
                                                            pair(a), pair(c), ratio(c, a)))
    n = len(rows)
    avg = {k: (v[0] / n, v[1] / n) for k, v in sums.items()}
    print("%-10s %13s %13s %12s %12s %13s %13s %12s" % ("mean", pair(avg["H"]), pair(avg["s"]), ratio(avg["s"], avg["H"]), "",
                                                        pair(avg["a"]), pair(avg["c"]), ratio(avg["c"], avg["a"])))
    pieces = [k for k in next(iter(rows.values())) if k not in ("smartctl-H", "smartctl-a", "status-run", "attributes")]
    if pieces:
        print("  parts (PARTS=1), median ms wall / ms CPU:")
        print("  %-10s " % "drive" + " ".join("%20s" % p for p in pieces))
        for drive, m in rows.items():
            print("  %-10s " % drive + " ".join("%20s" % pair(m[p]) if p in m else "%20s" % "-" for p in pieces))
    print()


installed = read_rows(out / "measure.txt")
builtin = read_rows(out / "measure-builtin.txt")
if not installed:
    sys.exit("vm_drives: no measures in %s/measure.txt (see measure.err there)" % out)
table(installed, "As installed (smartctl reads the drive database file of its package at every start)")
if builtin:
    table(builtin, "The rig's guest as it is (smartctl with its built-in database only; Vigilon's runs name the file)")
n = len(installed)

call = re.compile(r"^\d+\s+([a-z_0-9]+)\(")


def count(lines):
    counts = collections.Counter()
    for line in lines:
        m = call.match(line)
        if m:
            counts[m.group(1)] += 1
    return counts


def top(counts, k=6):
    return ", ".join("%d %s" % (v, name) for name, v in counts.most_common(k))


trace = (out / "vigilon-run.trace").read_text(errors="replace").split("\n")
begin = next((i for i, l in enumerate(trace) if "@@run-begin" in l), None)
end = next((i for i, l in enumerate(trace) if "@@run-end" in l), None)
if begin is None or end is None:
    print("system calls: no markers in the status run's trace")
else:
    run = count(trace[begin + 1:end])
    execs = run["execve"]
    print("system calls of one status run of %d drives: %d (%s); %d drive-tool starts" % (n, sum(run.values()), top(run), execs))
    child = re.compile(r"^(\d+)\s")
    pids = {}
    for line in trace[begin + 1:end]:
        m = child.match(line)
        if m:
            pids.setdefault(m.group(1), []).append(line)
    tool = sum(sum(count(v).values()) for v in pids.values() if any("execve(" in l and "smartctl" in l for l in v))
    print("  of them in the drive tool's processes: %d; in the monitor's own threads: %d" % (tool, sum(run.values()) - tool))
onecheck = count((out / "smartd-onecheck.trace").read_text(errors="replace").split("\n"))
print("smartd -q onecheck (its start, the scan and one check of the drives): %d (%s)" % (sum(onecheck.values()), top(onecheck)))
poll_lines = (out / "smartd-poll.trace").read_text(errors="replace").split("\n")
poll = count(poll_lines)
first = "/dev/" + next(k for k, v in names.items() if v == "OK")
polls = sum(1 for l in poll_lines if ('open("%s"' % first in l or '"%s", O_' % first in l))
if polls:
    total = sum(poll.values())
    print("smartd's own poll (-q never -i 10, strace attached for %d polls): %d per poll (%s)" % (polls, total // polls, top(poll)))
    if begin is not None and end is not None:
        print("  status run / smartd poll: %.1f" % (sum(run.values()) / (total / polls)))
cpu = (out / "smartd-cpu.txt").read_text().split()
ticks, polls4 = int(cpu[1]), int(cpu[3])
print("smartd CPU per poll of %d drives: %.3f s (%d clock ticks in %d polls), %.3f s per drive"
      % (n, ticks / 100 / polls4, ticks, polls4, ticks / 100 / polls4 / n))

