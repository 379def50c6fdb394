#!/usr/bin/env python3
"""Writes a simulated machine with N healthy disks, one volume on each.

    bench/sim/disks.py N OUT.json [nvme|ata]

NVMe disks (the default) answer with a health log; ATA disks with an attribute table of 18
attributes, whose names the history records per disk.

The drive answers are read from resources/sim/outputs (the file names in the JSON are made
absolute, so OUT may live anywhere)."""
import json
import os
import sys

count = int(sys.argv[1])
out = sys.argv[2]
kind = sys.argv[3] if len(sys.argv) > 3 else "nvme"
outputs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "sim", "outputs")
healthy = os.path.normpath(os.path.join(outputs, "ata-healthy-a.txt" if kind == "ata" else "nvme-healthy-a.txt"))

volumes, devices, tree, paths, kernel, answers = [], {}, [], {}, {}, []
for n in range(count):
    part = f"disk{n}s1"
    uuid = f"40000000-0000-4000-8000-{n:012d}"
    name = "system" if n == 0 else f"data{n}"
    volumes.append({"name": name, "path": "/" if n == 0 else f"/srv/data{n}", "device": part,
                    "file_system": "ext4", "total_bytes": 1000000000000, "available_bytes": 400000000000})
    devices[part] = {"volume_kind": "ext4", "media_leaf": True, "media_name": name, "media_uuid": uuid,
                     "protocol": "SATA" if kind == "ata" else "PCI-Express"}
    if kind == "ata":
        drive = {"id": f"nvme{n}", "class": "IOBlockStorageDevice",
                 "properties": {"Serial Number": f"ATA{n:04d}", "SMART Capable": True, "IOUserClientClass": "ATASMARTUserClient"},
                 "smart": {"kind": "ata"}}
    else:
        drive = {"id": f"nvme{n}", "class": "IOBlockStorageDevice",
                 "properties": {"Serial Number": f"NVME{n:04d}", "NVMe SMART Capable": True}, "smart": {"critical_warning": 0}}
    tree += [
        drive,
        {"id": f"disk{n}", "class": "IOMedia", "parents": [f"nvme{n}"], "properties": {"BSD Name": f"disk{n}"}},
        {"id": part, "class": "IOMedia", "parents": [f"disk{n}"], "properties": {"BSD Name": part, "UUID": uuid}},
    ]
    paths[str(n)] = f"/dev/nvme{n}n1"
    kernel[f"nvme{n}n1"] = n
    kernel[f"nvme{n}n1p1"] = n
    if kind == "ata":
        paths[str(n)] = f"/dev/sd{n}"
answers = [
    {"device": "*", "arguments": ["-a"], "output_file": healthy},
    {"device": "*", "arguments": ["-n", "standby", "-a"], "output_file": healthy},
]
# The scheduled short self-test: ATA disks start it and have finished it by the first look 30 s
# later; NVMe disks refuse it, as QEMU's emulated ones do (smartctl opens them and does nothing).
if kind == "ata":
    answers += [
        {"device": "*", "arguments": ["-t", "short"], "output_file": os.path.normpath(os.path.join(outputs, "ata-tshort.txt"))},
        {"device": "*", "arguments": ["-l", "selftest"], "output_file": os.path.normpath(os.path.join(outputs, "ata-selftest-passed.txt"))},
        {"device": "*", "arguments": ["-c"], "output": "=== START OF READ SMART DATA SECTION ===\nGeneral SMART Values:\n"
         "Self-test execution status:      (   0)\tThe previous self-test routine completed\n\t\t\t\t\twithout error "
         "or no self-test has ever \n\t\t\t\t\tbeen run.\n"},
    ]
else:
    answers.append({"device": "*", "arguments": ["-t", "short"], "output": "smartctl 7.3 2022-02-28 r5338 [x86_64-linux-6.1.0-58-amd64] "
                    "(local build)\nCopyright (C) 2002-22, Bruce Allen, Christian Franke, www.smartmontools.org\n\n"
                    "NVMe device successfully opened\n\nUse 'smartctl -a' (or '-x') to print SMART (and more) information\n\n"})
# An empty kernel log beside the machine, so that the I/O-error check has one to read.
log = os.path.splitext(os.path.abspath(out))[0] + "-system.log"
open(log, "a").close()
machine = {
    "description": f"A server with {count} healthy NVMe disks, one ext4 volume on each (a benchmark machine).",
    "volumes": volumes,
    "devices": devices,
    "device_tree": tree,
    "device_paths": paths,
    "kernel_names": kernel,
    "power_sources": [],
    "network": {"interfaces": [
        {"name": "lo", "loopback": True, "addresses": [{"family": "ipv4", "address": "127.0.0.1"}]},
        {"name": "enp3s0", "ethernet": True, "primary": True, "hardware_address": "52:54:00:12:34:56",
         "addresses": [{"family": "ipv4", "address": "10.0.2.15"}]}]},
    "host": {"local_host_name": "bench", "model": "Standard PC (Q35 + ICH9, 2009)", "user": "ada",
             "groups": ["ada"], "admin_groups": ["sudo", "wheel", "admin"], "reachability": {"reachable": True}},
    "drive_tool": {"answers": answers},
    "system_log": {"path": log},
}
with open(out, "w") as f:
    json.dump(machine, f, indent=1)
