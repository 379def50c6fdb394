#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package, checked by lintian (no errors),
# its AppStream metadata by appstreamcli and its desktop entry by desktop-file-validate, installed
# with apt, its programs run from where the package put them, removed again; then the same in a
# fresh minimal Debian root with its whole apt life cycle (tests/dist/cleanroot_test.sh).
# Needs root (apt install). Usage: package_test.sh [OUTPUT-DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build-deb}"
if [ "$(id -u)" != 0 ]; then echo "package: skipped: installing the package needs root"; exit 0; fi
if dpkg-query -W -f='${Status}' vigilon 2>/dev/null | grep -q "install ok installed"; then
  echo "package: FAILED: a vigilon package is installed already; remove it first"; exit 1
fi

echo "== package: build"
"$root/scripts/package" "$out" >/dev/null
deb=$(ls "$out"/vigilon_*.deb | head -1)
# The clean root's cache stays in the real home (HOME is a temporary one further down).
export VIGILON_CLEANROOT_CACHE="${VIGILON_CLEANROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vigilon-cleanroot}"
fail() { echo "package: FAILED: $*"; exit 1; }

echo "== package: lintian"
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
[ -n "$lintian_out" ] && echo "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then fail "lintian found errors"; fi

echo "== package: contents"
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
for f in /usr/bin/vigilon /usr/bin/vigilon-defaults /usr/bin/vigilon-diag /usr/libexec/vigilon/vigilon-headless \
         /usr/libexec/vigilon/vigilon-helper /usr/share/dbus-1/system-services/com.quorvex.Vigilon.Helper.service \
         /usr/share/dbus-1/system.d/com.quorvex.Vigilon.Helper.conf /usr/share/polkit-1/actions/com.quorvex.Vigilon.policy \
         /usr/share/applications/com.quorvex.Vigilon.desktop /usr/share/metainfo/com.quorvex.Vigilon.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/vigilon.svg /usr/share/icons/hicolor/48x48/apps/vigilon.png \
         /lib/systemd/system/vigilon.service /lib/systemd/system/vigilon-helper.service \
         /usr/share/man/man1/vigilon.1.gz /usr/share/man/man1/vigilon-defaults.1.gz /usr/share/man/man1/vigilon-diag.1.gz \
         /usr/share/doc/vigilon/copyright /usr/share/vigilon/docs/en/index.html \
         /usr/libexec/vigilon/sim_smartctl /usr/libexec/vigilon/vigilon-plot.so /usr/share/vigilon/sim/failing-boot.json; do
  grep -qxF "$f" <<<"$contents" || fail "the package has no $f"
done

echo "== package: install"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null 2>"$out/apt-install.err" || { cat "$out/apt-install.err"; fail "apt install"; }
trap 'apt-get remove -y -qq vigilon >/dev/null 2>&1 || true' EXIT

appstreamcli validate --no-net --pedantic /usr/share/metainfo/com.quorvex.Vigilon.metainfo.xml || fail "appstreamcli validate"
desktop-file-validate /usr/share/applications/com.quorvex.Vigilon.desktop || fail "desktop-file-validate"
xmllint_ok=1
for f in /usr/share/dbus-1/system.d/com.quorvex.Vigilon.Helper.conf /usr/share/polkit-1/actions/com.quorvex.Vigilon.policy; do
  python3 -c "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])" "$f" || xmllint_ok=0
done
[ $xmllint_ok = 1 ] || fail "the D-Bus or polkit file is not well-formed"
grep -q '^Exec=/usr/libexec/vigilon/vigilon-helper$' /usr/share/dbus-1/system-services/com.quorvex.Vigilon.Helper.service \
  || fail "the D-Bus service does not start the installed helper"
# Disabled by default: nothing links the server's unit into a target.
[ ! -e /etc/systemd/system/multi-user.target.wants/vigilon.service ] || fail "vigilon.service was enabled"

echo "== package: the installed programs"
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
vigilon --version | grep -q '^Vigilon ' || fail "vigilon --version"
vigilon-diag --help >/dev/null || fail "vigilon-diag --help"
vigilon-diag disks >/dev/null || fail "vigilon-diag disks"
vigilon-defaults write vigilon_package_test -int 7 && vigilon-defaults read vigilon_package_test | grep -q 7 \
  || fail "vigilon-defaults"
# The headless monitor on the installed simulated machine for a few seconds: it starts, runs and
# stops on SIGTERM with status 0.
sim=/usr/share/vigilon/sim/healthy-apfs.json
if [ -f "$sim" ]; then
  vigilon --headless --simulate "$sim" > "$home/headless.log" 2>&1 & pid=$!
  sleep 4
  kill -0 $pid 2>/dev/null || { cat "$home/headless.log"; fail "vigilon --headless ended early"; }
  kill -TERM $pid; wait $pid || { cat "$home/headless.log"; fail "vigilon --headless did not stop cleanly"; }
fi
/usr/libexec/vigilon/vigilon-helper --bad-argument 2>/dev/null && fail "the helper took a bad argument"
man -w vigilon-diag >/dev/null 2>&1 || [ -f /usr/share/man/man1/vigilon-diag.1.gz ] || fail "the manual page"
rm -rf "$home"

echo "== package: the helper on a real system bus with polkit"
"$root/tests/dist/helper_bus_test.sh" || fail "the helper end to end"

echo "== package: remove"
apt-get remove -y -qq vigilon >/dev/null || fail "apt remove"
trap - EXIT
[ ! -e /usr/bin/vigilon ] || fail "/usr/bin/vigilon is still there after removal"

echo "== package: a fresh minimal Debian 12 root: install, libraries, programs, upgrade, remove, purge"
"$root/tests/dist/cleanroot_test.sh" "$deb" || fail "the package in a fresh root"
echo "package: passed"
