#!/usr/bin/env bash
# Vigilon's metrics against the real Prometheus tools from Debian: `vigilon --headless` runs on
# the simulated machine with the failing boot disk, serving /metrics on a free loopback port and
# writing vigilon.prom into a folder; promtool accepts that file and the rules file; a Prometheus
# server on loopback scrapes the endpoint (and node_exporter's textfile collector reading the
# folder, where node_exporter is installed) and answers PromQL queries for the failing disk.
# Everything started here is stopped at the end. Usage: prometheus_test.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
src="$1" build="$2"
for tool in prometheus promtool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (Debian package prometheus, which scripts/install-deps installs)"; exit 77
  fi
done
vigilon="$build/src/app/vigilon-headless"
defaults="$build/src/app/vigilon-defaults"
[ -x "$vigilon" ] || { echo "$vigilon is not built"; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
fetch() { python3 -c 'import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=2).read().decode())' "$1" 2>/dev/null; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$work/textfile"
chmod 700 "$XDG_RUNTIME_DIR"
"$defaults" write metrics_textfile_folder -string "$work/textfile"

vport="$(free_port)"
VIGILON_SIM_DRIVE_TOOL="$build/tests/helpers/sim_smartctl" \
  "$vigilon" --simulate "$src/resources/sim/failing-boot.json" --real-files --metrics-listen "127.0.0.1:$vport" >"$work/vigilon.out" 2>&1 &
pids+=($!)
has_failing_disk() { fetch "http://127.0.0.1:$vport/metrics" | grep -q '^vigilon_disk_smart_failing{device="/dev/disk0".*} 1$'; }
if ! wait_for 20 has_failing_disk; then
  echo "Vigilon's /metrics did not show the failing disk:"; cat "$work/vigilon.out"; fetch "http://127.0.0.1:$vport/metrics" || true; exit 1
fi
[ -s "$work/textfile/vigilon.prom" ] || { echo "no vigilon.prom was written"; exit 1; }

promtool check metrics < "$work/textfile/vigilon.prom"
echo "promtool check metrics: accepted ($(wc -c < "$work/textfile/vigilon.prom") bytes)"
promtool check rules "$src/dist/prometheus/vigilon-rules.yml"
(cd "$src/dist/prometheus" && promtool test rules vigilon-rules.test.yml)

targets="['127.0.0.1:$vport']"
node_job=""
if command -v prometheus-node-exporter >/dev/null; then
  nport="$(free_port)"
  prometheus-node-exporter --web.listen-address="127.0.0.1:$nport" --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$work/textfile" >"$work/node.out" 2>&1 &
  pids+=($!)
  node_job="  - job_name: node
    scrape_interval: 1s
    static_configs:
      - targets: ['127.0.0.1:$nport']"
else
  echo "node_exporter is not installed (Debian package prometheus-node-exporter): the textfile path is not tried"
fi

pport="$(free_port)"
cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $src/dist/prometheus/vigilon-rules.yml
scrape_configs:
  - job_name: vigilon
    static_configs:
      - targets: $targets
$node_job
EOF
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
  --web.listen-address="127.0.0.1:$pport" >"$work/prometheus.out" 2>&1 &
pids+=($!)

# The failing disk's status, as each job sees it.
query() {
  python3 - "http://127.0.0.1:$pport/api/v1/query" "$1" <<'PY'
import json, sys, urllib.parse, urllib.request
url = sys.argv[1] + "?" + urllib.parse.urlencode({"query": sys.argv[2]})
try:
    answer = json.load(urllib.request.urlopen(url, timeout=2))
except Exception:
    sys.exit(1)
result = answer.get("data", {}).get("result", [])
print(" ".join(r["value"][1] for r in result))
sys.exit(0 if result else 1)
PY
}
answers() { [ "$(query "$1")" = "$2" ]; }
check_query() {
  if ! wait_for 30 answers "$1" "$2"; then
    echo "PromQL '$1' did not answer $2 (last answer: '$(query "$1" || true)')"; tail -20 "$work/prometheus.out"; exit 1
  fi
  echo "PromQL $1 = $2"
}
check_query 'vigilon_disk_smart_failing{job="vigilon",device="/dev/disk0"}' 1
check_query 'vigilon_disk_failure_risk_level{job="vigilon",device="/dev/disk0"}' 3
check_query 'vigilon_disk_smart_failing{job="vigilon",device="/dev/disk1"}' 0
check_query 'count(ALERTS{alertname="VigilonDiskFailing",alertstate="firing",job="vigilon"})' 1
if [ -n "$node_job" ]; then
  check_query 'vigilon_disk_smart_failing{job="node",device="/dev/disk0"}' 1
fi
# Every query of the Grafana dashboard is valid PromQL for this server.
python3 - "http://127.0.0.1:$pport/api/v1/query" "$src/dist/grafana/vigilon-dashboard.json" <<'PY'
import json, sys, urllib.error, urllib.parse, urllib.request
bad = 0
for panel in json.load(open(sys.argv[2]))["panels"]:
    for target in panel.get("targets", []):
        expr = target["expr"].replace("$instance", ".*")
        try:
            urllib.request.urlopen(sys.argv[1] + "?" + urllib.parse.urlencode({"query": expr}), timeout=5)
        except urllib.error.HTTPError as e:
            print("dashboard panel '%s': %s: %s" % (panel["title"], expr, e.read().decode()))
            bad += 1
sys.exit(1 if bad else 0)
PY
echo "Grafana dashboard: every query accepted"
echo "Prometheus scraped Vigilon and answered for the failing disk"
