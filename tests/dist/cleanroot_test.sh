#!/usr/bin/env bash
# The package on a fresh minimal Debian 12, as a new user gets it: `apt install ./vigilon_*.deb`
# into a bookworm root made by mmdebstrap (minbase) from this machine's own apt archive. Then:
#   - every program of the package and every Qt plugin in the root resolves its libraries, and
#     the Qt plugins the programs load come from the packages the package depends on;
#   - the programs run, the simulated machine and its stand-in drive tool from the package, a
#     simulated run's files apart from the user's real ones;
#   - apt's life cycle as the maintainer scripts do it: a fresh install leaves the units disabled
#     and stopped, an upgrade restarts them if they run, removal stops them, purge removes
#     /var/lib/vigilon and nothing of a user's, and nothing of the package is left after it.
# The root has no running systemd: a stand-in systemctl records what the scripts ask of it (the
# booted VM test checks the same against systemd itself).
# Needs root. Usage: cleanroot_test.sh DEB
# The root is cached as a tar file in $VIGILON_CLEANROOT_CACHE (default ~/.cache/vigilon-cleanroot)
# and made again when older than 30 days; the packages apt downloads are kept there too.
set -uo pipefail
say() { echo "cleanroot: $*"; }
[ "$(id -u)" = 0 ] || { say "skipped: needs root"; exit 0; }
[ $# = 1 ] && [ -f "$1" ] || { echo "usage: cleanroot_test.sh DEB" >&2; exit 2; }
deb=$(readlink -f "$1")
command -v mmdebstrap >/dev/null || { say "FAILED: mmdebstrap is not installed (scripts/install-deps installs it)"; exit 1; }
cache=${VIGILON_CLEANROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vigilon-cleanroot}
mkdir -p "$cache/archives/partial"
base=$cache/bookworm-minbase.tar

started=$(date +%s)
if [ ! -s "$base" ] || [ -n "$(find "$base" -mtime +30 2>/dev/null)" ]; then
  say "making a minimal bookworm root (cached in $cache)"
  # The archive this machine's apt uses, so that no address is written here.
  sources=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null)
  mirror=$(awk '/^URIs:/{print $2; exit}' <<<"$sources")
  security=$(awk '/^URIs:/ && /security/{print $2; exit}' <<<"$sources")
  [ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  [ -n "$mirror" ] || { say "FAILED: no Debian archive in this machine's apt sources"; exit 1; }
  rm -f "$cache/new.tar"
  mmdebstrap --variant=minbase --quiet bookworm "$cache/new.tar" "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
    ${security:+"deb $security bookworm-security main"} > "$cache/mmdebstrap.log" 2>&1 \
    || { tail -n 30 "$cache/mmdebstrap.log"; say "FAILED: mmdebstrap"; exit 1; }
  mv "$cache/new.tar" "$base"
fi

work=$(mktemp -d /var/tmp/vigilon-cleanroot.XXXXXX)
root=$work/root
cleanup() {
  # Nothing started in the root outlives the test.
  for p in /proc/[0-9]*; do [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null; done
  umount -R "$root/var/cache/apt/archives" "$root/dev" "$root/sys" "$root/proc" 2>/dev/null
  # Only a root with nothing mounted in it is removed.
  if grep -q " $root/" /proc/mounts; then say "left $work: something is still mounted in it"
  elif [ "${VIGILON_CLEANROOT_KEEP:-0}" = 1 ]; then say "kept $work (VIGILON_CLEANROOT_KEEP=1)"
  else rm -rf "$work"; fi
}
trap cleanup EXIT
failures=0
check() { # check DESCRIPTION COMMAND...: one claim, printed as it is checked
  if "${@:2}"; then echo "  ok    $1"; else echo "  FAIL  $1"; failures=$((failures + 1)); fi
}

mkdir "$root" && tar -xf "$base" -C "$root" || { say "FAILED: cannot unpack $base"; exit 1; }
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
cp "$deb" "$root/root/"
debname=$(basename "$deb")
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
ch() { chroot "$root" /usr/bin/env -i PATH=$path HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
# apt gives dpkg and the maintainer scripts a PATH of its own: the stand-in systemctl must be in it.
apt_get() { ch apt-get -o DPkg::Path=$path "$@"; }
as_ann() { chroot --userspec=ann:ann "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/ann LANG=C.UTF-8 "$@"; }

# systemd "runs" for the maintainer scripts; what they ask of it is written down.
mkdir -p "$root/run/systemd/system" "$root/usr/local/bin"
cat > "$root/usr/local/bin/systemctl" <<'EOF'
#!/bin/sh
echo "$*" >> /var/tmp/systemctl-calls
for a in "$@"; do
  case "$a" in
    -*) ;;
    is-enabled) echo disabled; exit 1 ;;
    is-active|is-failed) exit 3 ;;
    *) exit 0 ;;
  esac
done
exit 0
EOF
chmod 755 "$root/usr/local/bin/systemctl"
# What the scripts asked since the last phase began.
phase() { echo "== $1" >> "$root/var/tmp/systemctl-calls"; }
calls() { awk '/^== /{n=NR} {l[NR]=$0} END{for (i=n+1; i<=NR; i++) print l[i]}' "$root/var/tmp/systemctl-calls" | grep vigilon; }
no_call() { ! calls | grep -qE "(^| )$1 "; }
a_call() { calls | grep -E "(^| )$1( |$)" | grep -qE "(^| )$2( |$)"; } # a_call VERB UNIT

apt_get update -qq > "$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log"; say "FAILED: apt-get update in the root"; exit 1; }
ch useradd -m -s /bin/sh ann || { say "FAILED: useradd"; exit 1; }
snapshot() {
  ch find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /var/tmp -o -path /home \
    -o -path /var/cache/apt -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log -o -path /var/cache/debconf \
    -o -path /etc/ld.so.cache -o -path /var/cache/ldconfig \) -prune -o -print | sort > "$work/$1"
}
snapshot files-before

say "apt install ./$debname into a fresh minimal bookworm root"
phase install
apt_get install -y -qq --no-install-recommends "/root/$debname" > "$work/apt-install.log" 2>&1 \
  || { tail -n 40 "$work/apt-install.log"; say "FAILED: apt install"; exit 1; }
installed=$(ch dpkg-query -W -f='${Version}' vigilon)
check "installed version $installed with what it depends on and nothing recommended" true
check "a fresh install starts nothing of the package" no_call "(start|restart|try-restart|reload-or-restart)"
check "... and enables nothing" test ! -e "$root/etc/systemd/system/multi-user.target.wants/vigilon.service"
ch dpkg -L vigilon > "$work/package-files"

say "libraries"
: > "$work/missing"
while read -r f; do
  [ -f "$root$f" ] && [ "$(head -c4 "$root$f" | tr -d '\0')" = "$(printf '\177ELF')" ] || continue
  ch ldd "$f" 2>&1 | grep 'not found' | sed "s|^|$f: |" >> "$work/missing"
done < "$work/package-files"
elves=$(while read -r f; do [ -f "$root$f" ] && head -c4 "$root$f" | grep -q ELF && echo "$f"; done < "$work/package-files" | wc -l)
plugins=$(ch sh -c 'ls /usr/lib/x86_64-linux-gnu/qt6/plugins/*/*.so 2>/dev/null')
for p in $plugins; do ch ldd "$p" 2>&1 | grep 'not found' | sed "s|^|$p: |" >> "$work/missing"; done
check "each of the package's $elves programs finds every library" test ! -s "$work/missing"
check "... and so does each of the $(wc -w <<<"$plugins") Qt plugins in the root" test ! -s "$work/missing"
[ -s "$work/missing" ] && cat "$work/missing"

say "the programs, as the user ann"
check "vigilon --version" sh -c "chroot --userspec=ann:ann '$root' /usr/bin/env -i HOME=/home/ann /usr/bin/vigilon --version | grep -q '^Vigilon '"
quiet() { "$@" > /dev/null; }
check "vigilon-diag disks answers" quiet as_ann vigilon-diag disks
check "vigilon-defaults writes and reads a setting" sh -c \
  "chroot --userspec=ann:ann '$root' /usr/bin/env -i HOME=/home/ann vigilon-defaults write cleanroot_test -int 7 &&
   chroot --userspec=ann:ann '$root' /usr/bin/env -i HOME=/home/ann vigilon-defaults read cleanroot_test | grep -qx 7"
sims=$(ch sh -c 'ls /usr/share/vigilon/sim/*.json 2>/dev/null' | wc -l)
check "the package has the example machines ($sims in /usr/share/vigilon/sim)" test "$sims" -gt 0
check "... and the stand-in drive tool" test -x "$root/usr/libexec/vigilon/sim_smartctl"
real_history=$(ch sh -c 'ls -l /home/ann/.local/share/Vigilon 2>/dev/null')
# Started directly (not through a function), so that $! is the monitor itself.
chroot --userspec=ann:ann "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/ann LANG=C.UTF-8 \
  vigilon --headless --simulate /usr/share/vigilon/sim/failing-boot.json --time-scale 600 > "$work/headless.out" 2>&1 & pid=$!
simlog=$root/home/ann/.local/share/Vigilon/Simulated/Vigilon.log
for _ in $(seq 100); do grep -q "S.M.A.R.T. watch: baseline" "$simlog" 2>/dev/null && break; sleep 0.1; done
sleep 1
kill -TERM $pid 2>/dev/null; wait $pid; rc=$?
check "vigilon --headless --simulate (the installed failing-boot machine) runs and stops with status 0 (was $rc)" test $rc = 0
[ $rc = 0 ] || tail -n 20 "$work/headless.out"
check "... reads its disks through the installed stand-in tool" grep -q "S.M.A.R.T. watch: baseline of disk" "$simlog"
check "... finds the failing boot disk" grep -q "S.M.A.R.T. status check boot disk: ERROR" "$simlog"
check "... without asking for smartmontools or the stand-in" sh -c "! grep -q 'is not installed\|is not there' '$simlog'"
check "... with its log, history and settings in ~/.local/share/Vigilon/Simulated" \
  test -f "$root/home/ann/.local/share/Vigilon/Simulated/com.quorvex.Vigilon.plist" -a -f "$root/home/ann/.local/share/Vigilon/Simulated/Vigilon.storedata2"
check "... and the user's real log and history untouched" \
  test "$(ch sh -c 'ls -l /home/ann/.local/share/Vigilon 2>/dev/null | grep -v Simulated | grep -v "^total"')" = "$(grep -v Simulated <<<"$real_history" | grep -v '^total')"
# A user past the welcome assistant, told in the simulation's own settings as the README says.
for key in welcome_assistant_finished welcome_window_opened; do
  as_ann env XDG_CONFIG_HOME=/home/ann/.local/share/Vigilon/Simulated vigilon-defaults write $key -int 1
done
printf 'open disk-tools\nquit\n' > "$root/home/ann/steps" && chown --reference="$root/home/ann" "$root/home/ann/steps"
chroot --userspec=ann:ann "$root" /usr/bin/env -i HOME=/home/ann LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen QT_DEBUG_PLUGINS=1 \
  timeout -k 5 60 vigilon --window-script /home/ann/steps --simulate /usr/share/vigilon/sim/failing-boot.json > "$work/window.out" 2>&1
rc=$?
check "the windows offscreen on the simulated machine (window script: open the disk tools, quit)" test $rc = 0
[ $rc = 0 ] || grep -v '^qt\.\|^"/usr\|QFactoryLoader\|^  \|^}\|^{' "$work/window.out" | tail -n 15
loaded=$(grep -o '"/usr/lib/[^"]*plugins/[^"]*\.so" loaded library' "$work/window.out" | cut -d'"' -f2 | sort -u)
owners=$(for p in $loaded; do ch dpkg -S "$p" 2>/dev/null | cut -d: -f1; done | sort -u | tr '\n' ' ')
say "Qt plugins loaded: $(echo $loaded | sed 's|/usr/lib/x86_64-linux-gnu/qt6/plugins/||g') (from: $owners)"
qpa=absent
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' qt6-qpa-plugins 2>/dev/null | grep -q 'ok installed' && qpa=installed
check "... loading its Qt plugins from what the package depends on (qt6-qpa-plugins: $qpa)" test -n "$loaded" -a "$qpa" = absent

say "upgrade, remove, purge"
up=$work/upgrade
dpkg-deb -R "$deb" "$up" && sed -i "s/^Version: .*/Version: ${installed}+cleanroot1/" "$up/DEBIAN/control" \
  && dpkg-deb -b --root-owner-group "$up" "$root/var/tmp/vigilon-upgrade.deb" > /dev/null || { say "FAILED: repacking the upgrade"; exit 1; }
phase upgrade
apt_get install -y -qq "/var/tmp/vigilon-upgrade.deb" > "$work/apt-upgrade.log" 2>&1 || { tail -n 30 "$work/apt-upgrade.log"; say "FAILED: apt upgrade"; exit 1; }
check "an upgrade restarts the service if it runs (try-restart)" a_call try-restart vigilon.service
check "... and the helper" a_call try-restart vigilon-helper.service
check "... and stops neither before it" no_call stop
# What the service wrote, and what ann's Vigilon wrote.
mkdir -p "$root/var/lib/vigilon/config" "$root/var/lib/vigilon/data/Vigilon"
touch "$root/var/lib/vigilon/config/com.quorvex.Vigilon.plist" "$root/var/lib/vigilon/data/Vigilon/Vigilon.log"
ann_files=$(ch sh -c 'cd /home/ann && find .config .local -type f | sort')
phase remove
apt_get remove -y -qq vigilon > "$work/apt-remove.log" 2>&1 || { tail -n 30 "$work/apt-remove.log"; say "FAILED: apt remove"; exit 1; }
check "removal stops the service" a_call stop vigilon.service
check "... and the helper" a_call stop vigilon-helper.service
left=$(while read -r f; do [ -e "$root$f" ] && [ ! -d "$root$f" ] && echo "$f"; done < "$work/package-files")
check "... and leaves none of the package's files" test -z "$left"
[ -n "$left" ] && echo "$left"
check "... but the service's state in /var/lib/vigilon" test -d "$root/var/lib/vigilon"
apt_get purge -y -qq vigilon > "$work/apt-purge.log" 2>&1 || { tail -n 30 "$work/apt-purge.log"; say "FAILED: apt purge"; exit 1; }
check "purge removes /var/lib/vigilon" test ! -e "$root/var/lib/vigilon"
check "... and nothing of ann's ($(wc -l <<<"$ann_files") files in her home)" \
  test "$(ch sh -c 'cd /home/ann && find .config .local -type f | sort')" = "$ann_files"
# systemd's own package refuses to go while systemd seems to run.
rm -rf "$root/run/systemd/system"
apt_get autoremove --purge -y -qq > "$work/apt-autoremove.log" 2>&1 || { tail -n 30 "$work/apt-autoremove.log"; say "FAILED: apt autoremove"; exit 1; }
snapshot files-after
comm -13 "$work/files-before" "$work/files-after" > "$work/new-files"
grep -iE 'vigilon|quorvex' "$work/new-files" > "$work/left-of-vigilon"
ch find /home -path /home/ann -prune -o -print | grep -iE 'vigilon|quorvex' >> "$work/left-of-vigilon"
check "after purge and autoremove nothing of the package is left in the root" test ! -s "$work/left-of-vigilon"
cat "$work/left-of-vigilon"
# systemd and the others the package pulled in leave a few files of their own (machine-id,
# /var/lib/private, ...): shown, not counted.
[ -s "$work/new-files" ] && say "left by the dependencies' own scripts: $(grep -viE 'vigilon|quorvex' "$work/new-files" | tr '\n' ' ')"

say "took $(( $(date +%s) - started )) s"
if [ $failures -gt 0 ]; then say "FAILED: $failures claim(s)"; exit 1; fi
say "passed"
