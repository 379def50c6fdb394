#!/usr/bin/env bash
# The systemd unit for servers: systemd-analyze verify accepts it as installed (ExecStart pointed
# at the program of this build), and it runs the monitor headless with its files under the state
# directory. Usage: service_unit_test.sh UNIT-TEMPLATE BUILD-DIR
set -euo pipefail
template="$1" build="$2"
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed"; exit 77
fi
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
sed "s|@CMAKE_INSTALL_FULL_BINDIR@|$build/src/app|g" "$template" > "$work/vigilon.service"
grep -q "^ExecStart=$build/src/app/vigilon --headless$" "$work/vigilon.service"
grep -q '^Restart=on-failure$' "$work/vigilon.service"
grep -q '^CapabilityBoundingSet=CAP_SYS_RAWIO CAP_SYS_ADMIN$' "$work/vigilon.service"
# verify prints its findings and fails on errors; warnings about the machine itself (no
# running systemd in a container) are not about the unit, so only lines naming it count.
out="$(systemd-analyze verify --man=no "$work/vigilon.service" 2>&1)" || { echo "$out"; exit 1; }
if grep -F "vigilon.service" <<<"$out"; then exit 1; fi
echo "systemd-analyze verify: accepted"
