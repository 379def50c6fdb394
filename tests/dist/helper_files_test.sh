#!/usr/bin/env bash
# The helper's installed files agree with the helper and with each other: the D-Bus activation
# file, the bus policy, the systemd unit (accepted by systemd-analyze verify when it is there) and
# the polkit actions name what the code uses; the XML files are well-formed; the polkit defaults
# are the intended ones. Usage: helper_files_test.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
src="$1" build="$2"
rules="$src/src/helper/HelperRules.h"
const() { sed -n "s/^inline constexpr char $1\[\] = \"\([^\"]*\)\";.*/\1/p" "$rules"; }
service=$(const kServiceName) interface=$(const kInterface) read=$(const kActionRead) selftest=$(const kActionSelfTest)
[ -n "$service" ] && [ -n "$interface" ] && [ -n "$read" ] && [ -n "$selftest" ] || { echo "names not found in $rules"; exit 1; }
fail() { echo "FAILED: $*"; exit 1; }

activation="$src/dist/dbus/com.quorvex.Vigilon.Helper.service.in"
grep -qx "Name=$service" "$activation" || fail "the activation file does not name $service"
grep -qx "User=root" "$activation" || fail "the activation file does not start the helper as root"
grep -qx "SystemdService=vigilon-helper.service" "$activation" || fail "the activation file names another unit"
policy="$src/dist/dbus/$service.conf"
grep -q "<allow own=\"$service\"/>" "$policy" || fail "the bus policy lets nobody own $service"
[ "$(grep -c "send_interface=\"$interface\"" "$policy")" = 2 ] || fail "the bus policy does not allow the two methods of $interface"
grep -q 'send_member="SmartStatus"' "$policy" && grep -q 'send_member="RunDriveTool"' "$policy" || fail "the bus policy names other methods"
actions="$src/dist/polkit/com.quorvex.Vigilon.policy"
python3 - "$policy" "$actions" "$read" "$selftest" <<'PY' || fail "the polkit actions"
import sys, xml.dom.minidom
xml.dom.minidom.parse(sys.argv[1])
doc = xml.dom.minidom.parse(sys.argv[2])
defaults = {}
for action in doc.getElementsByTagName('action'):
    d = action.getElementsByTagName('defaults')[0]
    defaults[action.getAttribute('id')] = tuple(d.getElementsByTagName(k)[0].firstChild.data
                                                for k in ('allow_any', 'allow_inactive', 'allow_active'))
want = {sys.argv[3]: ('no', 'no', 'yes'), sys.argv[4]: ('auth_admin', 'auth_admin', 'yes')}
if defaults != want:
    sys.exit(f'polkit defaults {defaults} are not {want}')
PY
unit="$src/dist/systemd/vigilon-helper.service.in"
grep -qx "BusName=$service" "$unit" || fail "the unit's BusName is not $service"
if command -v systemd-analyze >/dev/null; then
  work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
  sed "s|@CMAKE_INSTALL_FULL_LIBEXECDIR@/vigilon|$build/src/helper|g" "$unit" > "$work/vigilon-helper.service"
  out="$(systemd-analyze verify --man=no "$work/vigilon-helper.service" 2>&1)" || { echo "$out"; exit 1; }
  if grep -F "vigilon-helper.service" <<<"$out"; then exit 1; fi
fi
echo "the helper's files agree"
