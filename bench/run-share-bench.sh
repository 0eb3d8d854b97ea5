#!/usr/bin/env bash
# Share benchmark: backups onto a share of a private Samba server on
# 127.0.0.1 (started here, stopped on every way out), the console program's
# `--run` side by side with smbclient yardsticks, each pair timed by
# BENCH_TIMER (a command taking `--vs 'B' -- A` that prints the A/B ratio;
# without one, /usr/bin/time runs each side ZB_RUNS times).
#
#   flock /tmp/zeva-suite.lock bash bench/run-share-bench.sh
#
# Needs root (smbd on port 445, the network delay) and the `test` build
# (ZB_BUILD=build/test). The share tests use the same port: run under the
# suite lock. Measurements, each on a fresh target:
#   small-first  2,000 files of 1-16 KiB, first backup with the job defaults
#                (verification and versions on), against smbclient putting
#                the tree, getting it back and sha256sum reading every file
#                (a copy, then a verification through the share).
#                Target: <= 1.0 x the yardstick.
#   unchanged    the same tree again, nothing changed, against smbclient
#                listing the tree recursively. Target: <= 1.5 x.
#   large-first  2 files of 128 MiB, as small-first. Target: <= 0.5 x.
# ZB_NETEM=1 adds 1 ms of delay each way on the loopback device for a second
# round (removed again on every way out); ZB_NETEM=only measures with it only.
# Where the kernel has no netem, that round goes through a user-space relay
# on 127.0.0.2:445 that delays every chunk by 1 ms each way
# (bench/share_delay_proxy.py), and the output says so.
# The libsmbclient calls of one product run of each kind are counted
# (ZEVA_SMB_CALLS) and printed after the times.
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
source "$REPO/scripts/loopback-smbd.sh"
BUILD=${ZB_BUILD:-$REPO/build/test}
WORK=${ZB_WORK:-/tmp/zeva-share-bench}
NETEM=${ZB_NETEM:-1}
RUNS=${ZB_RUNS:-5}
TIMER=${BENCH_TIMER:-}
SMALL_FILES=${ZB_SMALL_FILES:-2000}
LARGE_MB=${ZB_LARGE_MB:-128}
PASSWORD=${ZB_ADMIN_PASSWORD:-Test-Şifre-çğıİöşü 2.1.5}
ONLY=${ZB_ONLY:-small-first,unchanged,large-first}
CLI=$BUILD/bin/ZevaBilgisayarYedeklemeCLI
PTY=$BUILD/bin/PtyRun
GENERATE=$REPO/bench/copy/make_dataset.py

say() { printf '%s\n' "$*" >&2; }
die() { say "run-share-bench: $*"; exit 1; }
wants() { [[ ",$ONLY," == *",$1,"* ]]; }

[ "$(id -u)" -eq 0 ] || die "needs root (smbd on port 445)"
[ -x "$CLI" ] && [ -x "$PTY" ] || die "build ZevaBilgisayarYedeklemeCLI and PtyRun in $BUILD first"
command -v smbd >/dev/null && command -v smbclient >/dev/null || die "needs smbd and smbclient"

SMBD_PID=""
PROXY_PID=""
NETEM_ON=0
cleanup() {
  if [ "$NETEM_ON" = 1 ]; then tc qdisc del dev lo root 2>/dev/null || true; fi
  if [ -n "$PROXY_PID" ]; then kill "$PROXY_PID" 2>/dev/null || true; fi
  if [ -n "$SMBD_PID" ]; then
    kill -TERM -- "-$SMBD_PID" 2>/dev/null || true
    wait "$SMBD_PID" 2>/dev/null || true
    kill -KILL -- "-$SMBD_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------- server

SERVER=$WORK/smbd
SHARE=$SERVER/bench
mkdir -p "$WORK"
rm -rf "$SERVER"
write_guest_smbd "$SERVER" bench "$SHARE"
# The yardstick's client: the same protocol floor as the product's.
cat >"$WORK/client.conf" <<CONF
[global]
  client min protocol = SMB2
  name resolve order = host
  disable netbios = yes
CONF

smbd_port_open && die "port 445 is in use (another smbd; run under the suite lock)"
start_guest_smbd "$SERVER" || die "smbd did not start; see $SERVER/smbd.log"
SMBD_PID=$GUEST_SMBD_PID

# ---------------------------------------------------------------- data

dataset() {
  local folder=$1 files=$2 min=$3 max=$4 per=$5
  local stamp="$files $min $max $per"
  if [ ! -f "$folder.stamp" ] || [ "$(cat "$folder.stamp")" != "$stamp" ]; then
    rm -rf "$folder"
    say "Generating $folder ..."
    python3 "$GENERATE" "$folder" --files "$files" --min "$min" --max "$max" --per-folder "$per" >/dev/null
    printf '%s' "$stamp" >"$folder.stamp"
  fi
}
dataset "$WORK/small" "$SMALL_FILES" 1024 16384 100
dataset "$WORK/large" 2 $((LARGE_MB << 20)) $((LARGE_MB << 20)) 2

windows_path() { local p=${1//\//\\}; printf 'C:%s' "$p"; }

# The run scripts each pair member calls: every run starts from the same state.
# Each job's id is worked out here, once: a timed run starts no helper
# process besides the program and its terminal (PtyRun), so that what is
# timed is the program.
for set in small large; do
  export "ID_$set=$(printf '%s' "bench-$set" | md5sum | cut -c1-32)"
done
mkdir -p "$WORK/bin"
cat >"$WORK/bin/product" <<'SCRIPT'
#!/usr/bin/env bash
# product SET first|unchanged: one console run of the job backing up SET.
set -eu
WORK=$1 SET=$2 MODE=$3
DATA=$WORK/data-$SET
ID_NAME=ID_$SET
ID=${!ID_NAME}
if [ "$MODE" = first ]; then
  rm -rf "$WORK/smbd/bench/p-$SET" "$DATA"
  mkdir -p "$DATA/ZevaBilgisayarYedekleme"
  cat >"$DATA/ZevaBilgisayarYedekleme/jobs.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<BackupJobs>
  <Job>
    <Id>$ID</Id>
    <Name>Paylaşım $SET</Name>
    <SourcePath>$(printf 'C:%s' "${WORK//\//\\}\\$SET")</SourcePath>
    <TargetPath>\\\\$HOST\\bench\\p-$SET</TargetPath>
  </Job>
</BackupJobs>
XML
fi
out=$(ProgramData="$DATA" "$PTY" --expect "Yönetici şifresi: " --stdin-password --timeout 3600 \
  -- "$CLI" --run "$ID" <<<"$PASSWORD" 2>&1)
line=""
if [[ $out =~ Kopyalanan:\ [0-9]+,\ Atlanan:\ [0-9]+,\ Hatalı:\ [0-9]+ ]]; then line=${BASH_REMATCH[0]}; fi
case "$MODE:$line" in
  first:*"Atlanan: 0, Hatalı: 0"|unchanged:"Kopyalanan: 0,"*"Hatalı: 0") ;;
  *) printf 'product run failed: %s\n%s\n' "$line" "$out" >&2; exit 1 ;;
esac
SCRIPT
cat >"$WORK/bin/yardstick" <<'SCRIPT'
#!/usr/bin/env bash
# yardstick SET first|unchanged: smbclient puts SET, gets it back and
# sha256sum reads every file; or lists the copy recursively.
set -eu
WORK=$1 SET=$2 MODE=$3
SMB=(smbclient "//$HOST/bench" -N -s "$WORK/client.conf")
if [ "$MODE" = first ]; then
  rm -rf "$WORK/smbd/bench/y-$SET" "$WORK/back-$SET"
  mkdir -p "$WORK/back-$SET"
  "${SMB[@]}" -c "mkdir y-$SET; cd y-$SET; lcd $WORK/$SET; recurse on; prompt off; mput *" >/dev/null 2>&1
  "${SMB[@]}" -c "cd y-$SET; lcd $WORK/back-$SET; recurse on; prompt off; mget *" >/dev/null 2>&1
  find "$WORK/back-$SET" -type f -print0 | xargs -0 -r sha256sum >/dev/null
else
  "${SMB[@]}" -c "cd y-$SET; recurse on; ls" >/dev/null 2>&1
fi
SCRIPT
chmod +x "$WORK/bin/product" "$WORK/bin/yardstick"
HOST=127.0.0.1
export PTY CLI PASSWORD HOST

# ---------------------------------------------------------------- measuring

# pair NAME SET MODE: product against yardstick.
pair() {
  local name=$1 set=$2 mode=$3
  local a="$WORK/bin/product $WORK $set $mode" b="$WORK/bin/yardstick $WORK $set $mode"
  say "== $name${NETEM_LABEL}"
  if [ -n "$TIMER" ]; then
    # shellcheck disable=SC2086
    $TIMER -n "$RUNS" --timeout 1800 --vs "$b" -- $a
  else
    local side
    for side in "$a" "$b"; do
      # shellcheck disable=SC2086
      for _ in $(seq 1 "$RUNS"); do /usr/bin/time -f "  %e s  $side" $side; done
    done
  fi
}

# One counted product run of each kind: libsmbclient calls per run.
count_calls() {
  local set=$1 mode=$2 file=$WORK/calls
  rm -f "$file"
  ZEVA_SMB_CALLS=$file "$WORK/bin/product" "$WORK" "$set" "$mode"
  say "   libsmbclient calls, $set $mode: $(cat "$file")"
}

round() {
  if wants small-first || wants unchanged; then
    wants small-first && pair "first backup, $SMALL_FILES small files" small first
    # The unchanged pairs start from complete copies on both sides.
    "$WORK/bin/product" "$WORK" small first
    "$WORK/bin/yardstick" "$WORK" small first
    wants unchanged && pair "unchanged run, $SMALL_FILES small files" small unchanged
  fi
  wants large-first && pair "first backup, 2 x $LARGE_MB MiB" large first
  count_calls small first
  count_calls small unchanged
  count_calls large first
}

NETEM_LABEL=""
if [ "$NETEM" != only ]; then round; fi
if [ "$NETEM" = 1 ] || [ "$NETEM" = only ]; then
  if tc qdisc add dev lo root netem delay 1ms 2>/dev/null; then
    NETEM_ON=1
    NETEM_LABEL=" (1 ms delay each way on lo)"
    round
    tc qdisc del dev lo root
    NETEM_ON=0
  else
    say "netem: the kernel offers no netem (tc qdisc add dev lo root netem failed); the delay comes from a relay"
    python3 "$REPO/bench/share_delay_proxy.py" 127.0.0.2 445 127.0.0.1 445 1 >"$WORK/proxy.out" 2>&1 &
    PROXY_PID=$!
    for _ in $(seq 1 100); do grep -q ready "$WORK/proxy.out" 2>/dev/null && break; sleep 0.05; done
    grep -q ready "$WORK/proxy.out" || die "the delay relay did not start: $(cat "$WORK/proxy.out")"
    HOST=127.0.0.2
    NETEM_LABEL=" (1 ms delay each way through a relay on 127.0.0.2)"
    round
    HOST=127.0.0.1
  fi
fi
rm -rf "$WORK"/back-* "$SHARE"/*
