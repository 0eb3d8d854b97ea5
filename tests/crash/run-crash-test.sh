#!/usr/bin/env bash
# Crash test of the copy run: kills a running `ZevaBilgisayarYedeklemeCLI
# --run <id>` with SIGKILL at random moments and checks after each kill that
# every target file is its old copy or the complete new copy, and after the
# next, completing run that the target matches the source with no work file
# left. Local targets first, then targets on a share of a private smbd on
# 127.0.0.1:445 (under the machine-wide suite lock). Not part of CTest.
#
#   bash tests/crash/run-crash-test.sh [--local N] [--share N] [--vss N] [--minutes M]
#                                       [--seed S] [--keep]
#
# N kills on each side (defaults 300, 100 and 50; 0 leaves a side out); with
# --minutes, each side also ends after M minutes with the kills it made. Each
# job keeps versions or not, so both commit paths are hit. The "vss" side
# reads its source through a snapshot (UseLocalVss) on a loop-mounted btrfs
# image and checks besides that the run after a kill leaves no snapshot
# behind, the killed run's included. Needs root (the console reads the data
# folder, smbd binds port 445, the image is mounted); the test build of
# the console and PtyRun are built when missing. The log goes to
# $TMPDIR/zeva-crash-<seed>.log; the work folder is kept when a fault was
# found (or with --keep). Exit code 0 when no fault was found.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/crash/crash-lib.sh
source scripts/loopback-smbd.sh

local_kills=300
share_kills=100
vss_kills=50
seed=$$
minutes=0
keep=0
while (($#)); do
  case $1 in
    --local) local_kills=$2; shift 2 ;;
    --share) share_kills=$2; shift 2 ;;
    --vss) vss_kills=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "Kullanım: $0 [--local N] [--share N] [--vss N] [--minutes M] [--seed S] [--keep]" >&2; exit 2 ;;
  esac
done
RANDOM=$seed
[[ $(id -u) == 0 ]] || { echo "root gerekir" >&2; exit 2; }
if [[ ! -x $BUILT_CLI || ! -x $BUILT_PTYRUN ]]; then
  cmake --preset test >/dev/null && cmake --build build/test -j 2 --target ZevaBilgisayarYedeklemeCLI PtyRun ||
    exit 2
fi

work=$(mktemp -d /tmp/zeva-crash.XXXXXX)
export PROGRAM_DATA=$work/ProgramData
data=$PROGRAM_DATA/ZevaBilgisayarYedekleme
mkdir -p "$data" "$work/state" "$work/runs"
use_programs_from "$work/bin" || exit 2
log=${TMPDIR:-/tmp}/zeva-crash-$seed.log
source_dir=$work/Kaynak
smbd_pid=
btrfs_device=
faults=0
cleanup() {
  if [[ -n $btrfs_device ]]; then
    umount "$work/btrfs" 2>/dev/null || umount -l "$work/btrfs"
    losetup -d "$btrfs_device"
  fi
  if [[ -n $smbd_pid ]]; then
    kill -TERM -- -"$smbd_pid" 2>/dev/null
    wait "$smbd_pid" 2>/dev/null
    kill -KILL -- -"$smbd_pid" 2>/dev/null
    # RPC helpers that smbd started in sessions of their own.
    local found
    for found in $(grep -lzxF -- "--configfile=$work/smb/smb.conf" /proc/[0-9]*/cmdline 2>/dev/null); do
      found=${found#/proc/}
      kill -KILL "${found%/cmdline}" 2>/dev/null
    done
  fi
  if ((keep == 0 && faults == 0)); then rm -rf "$work"; else echo "İş klasörü: $work"; fi
}
trap cleanup EXIT

# Private smbd with a guest share "misafir" in $work/smb.
start_smbd() {
  local root=$work/smb
  write_guest_smbd "$root" misafir "$root/misafir"
  chmod 0711 "$work" "$root"  # the guest account walks down to its share
  local started=0
  start_guest_smbd "$root" || started=1
  smbd_pid=$GUEST_SMBD_PID
  ((started == 0)) || echo "smbd başlamadı: $root/smbd.log" >&2
  return "$started"
}

declare -A target_of source_of
declare -A run_seconds  # per job: the span in ms in which kills are placed
jobs_local=(11111111111111111111111111111111 22222222222222222222222222222222)
jobs_share=(33333333333333333333333333333333 44444444444444444444444444444444)
target_of[${jobs_local[0]}]=$work/Hedef-surumlu
target_of[${jobs_local[1]}]=$work/Hedef-surumsuz
target_of[${jobs_share[0]}]=$work/smb/misafir/surumlu
target_of[${jobs_share[1]}]=$work/smb/misafir/surumsuz
jobs_vss=(55555555555555555555555555555555)
target_of[${jobs_vss[0]}]=$work/Hedef-vss
for id in "${jobs_local[@]}" "${jobs_share[@]}"; do source_of[$id]=$source_dir; done
source_of[${jobs_vss[0]}]=$work/btrfs/Kaynak

# A btrfs image mounted at $work/btrfs with its own source.
mount_btrfs() {
  mkdir -p "$work/btrfs"
  truncate -s 1G "$work/btrfs.img" && mkfs.btrfs -q "$work/btrfs.img" >/dev/null &&
    btrfs_device=$(losetup --find --show "$work/btrfs.img") &&
    mount "$btrfs_device" "$work/btrfs" && make_source "$work/btrfs/Kaynak"
}

# The snapshots on the btrfs image (none once a run has ended).
snapshots_left() { find "$work/btrfs/.zeva-snapshots" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }

write_jobs() {
  local src
  src=$(windows_path "$source_dir")
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<BackupJobs>'
    job_xml "${jobs_local[0]}" "Yerel sürümlü" "$src" "$(windows_path "${target_of[${jobs_local[0]}]}")" true
    job_xml "${jobs_local[1]}" "Yerel sürümsüz" "$src" "$(windows_path "${target_of[${jobs_local[1]}]}")" false
    job_xml "${jobs_share[0]}" "Paylaşım sürümlü" "$src" '\\127.0.0.1\misafir\surumlu' true
    job_xml "${jobs_share[1]}" "Paylaşım sürümsüz" "$src" '\\127.0.0.1\misafir\surumsuz' false
    job_xml "${jobs_vss[0]}" "Anlık görüntülü" "$(windows_path "${source_of[${jobs_vss[0]}]}")" \
      "$(windows_path "${target_of[${jobs_vss[0]}]}")" true true
    echo '</BackupJobs>'
  } > "$data/jobs.xml"
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# First full run of each job, then one timed run after a change: the time
# of such a run is the span in which its kills are placed.
prepare_job() {
  local id=$1 start line
  line=$(run_to_end "$id" "$work/runs/$id-first.txt") || { echo "ilk çalıştırma başarısız: $id $line"; return 1; }
  mutate_source "${source_of[$id]}"
  manifest "${source_of[$id]}" > "$work/state/new"
  start=$(now_ms)
  line=$(run_to_end "$id" "$work/runs/$id-timed.txt") || { echo "ölçüm çalıştırması başarısız: $id $line"; return 1; }
  run_seconds[$id]=$(( $(now_ms) - start ))
  check_after_run "${target_of[$id]}" "$work/state/new" "$id" "$work/state/$id" || return 1
  echo "$id: bir çalıştırma ${run_seconds[$id]} ms"
}

kills=0
ended_first=0
snapshots_after_kill=0
declare -A fault_kinds  # kind -> how many times it was seen

# Counts the "HATA[<kind>]" lines of a check's output.
count_faults() {
  local kind
  while read -r kind; do
    fault_kinds[$kind]=$(( ${fault_kinds[$kind]:-0} + 1 ))
    faults=$((faults + 1))
  done < <(grep -o 'HATA\[[a-z]*\]' <<< "$1" | sed 's/^HATA\[\(.*\)\]$/\1/')
}

fault_summary() {
  local kind
  for kind in "${!fault_kinds[@]}"; do printf ' %s=%d' "$kind" "${fault_kinds[$kind]}"; done
}
cycle() {
  local id=$1 n=$2 span delay out round result
  span=$(( run_seconds[$id] + 50 ))
  mutate_source "${source_of[$id]}"
  manifest "${source_of[$id]}" > "$work/state/new"
  # One kill, sometimes two in a row before the completing run.
  for round in 1 2; do
    ((round == 2 && RANDOM % 3 != 0)) && break
    delay=$(( (RANDOM * 32768 + RANDOM) % span ))
    out=$work/runs/$n-$round.txt
    if run_and_kill "$id" "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))" "$out"; then
      kills=$((kills + 1))
      if [[ $id == "${jobs_vss[0]}" ]]; then
        snapshots_after_kill=$((snapshots_after_kill + $(snapshots_left)))
      fi
      run_seconds[$id]=$(( run_seconds[$id] * 102 / 100 ))
      if ! result=$(check_after_kill "${target_of[$id]}" "$work/state/$id" "$work/state/new" "$id"); then
        count_faults "$result"
        echo "[$n] $id, $delay ms sonra öldürüldü:"; echo "$result"
        rm -rf "$work/fault-$n-target"
        cp -a "${target_of[$id]}" "$work/fault-$n-target" 2>/dev/null
      fi
    else
      # The span follows the runs' length: shorter after a run that ended first.
      ended_first=$((ended_first + 1))
      run_seconds[$id]=$(( run_seconds[$id] * 9 / 10 ))
    fi
  done
  out=$work/runs/$n-end.txt
  if ! result=$(run_to_end "$id" "$out"); then
    count_faults "HATA[sonraki]"
    echo "[$n] $id: sonraki çalıştırma hatalı: $result"
    tr '\r' '\n' < "$out" | tail -n 20
  fi
  if ! result=$(check_after_run "${target_of[$id]}" "$work/state/new" "$id" "$work/state/$id"); then
    count_faults "$result"
    echo "[$n] $id: sonraki çalıştırmadan sonra:"; echo "$result"
  fi
  if [[ $id == "${jobs_vss[0]}" && $(snapshots_left) != 0 ]]; then
    count_faults "HATA[anlik]"
    echo "[$n] $id: anlık görüntü kaldı: $(ls "$work/btrfs/.zeva-snapshots")"
  fi
  ((${n##*-} % 25 == 0)) && echo "[$n] öldürme: $kills, öldürmeden önce biten: $ended_first, hata: $faults$(fault_summary)"
  return 0
}

# Kills on the jobs of array $2 until $1 kills have landed.
phase() {
  local wanted=$1 name=$2 n=0 id
  local -n ids=$2
  local goal=$((kills + wanted)) deadline=$(( $(date +%s) + minutes * 60 ))
  for id in "${ids[@]}"; do prepare_job "$id" || { faults=$((faults + 1)); return; }; done
  while ((kills < goal)) && ((minutes == 0 || $(date +%s) < deadline)); do
    n=$((n + 1))
    id=${ids[RANDOM % ${#ids[@]}]}
    cycle "$id" "$name-$n"
  done
}

exec > >(tee "$log") 2>&1
echo "Tohum: $seed, iş klasörü: $work"
make_source "$source_dir"
write_jobs
if ((local_kills > 0)); then
  phase "$local_kills" jobs_local
  echo "Yerel: $kills öldürme, $ended_first çalıştırma öldürmeden önce bitti, $faults hata$(fault_summary)"
fi
local_total=$kills
if ((vss_kills > 0)); then
  if mount_btrfs; then
    phase "$vss_kills" jobs_vss
    echo "Anlık görüntü: $((kills - local_total)) öldürme; öldürmelerin hemen ardından kalan anlık görüntü: $snapshots_after_kill; $faults hata (toplam)$(fault_summary)"
  else
    echo "btrfs kalıbı bağlanamadı"
    faults=$((faults + 1))
  fi
fi
local_total=$kills
if ((share_kills > 0)); then
  exec 9> /tmp/zeva-suite.lock
  flock 9
  if start_smbd; then
    phase "$share_kills" jobs_share
    echo "Paylaşım: $((kills - local_total)) öldürme, $faults hata (toplam)$(fault_summary)"
  else
    faults=$((faults + 1))
  fi
fi
echo "SONUÇ: $kills öldürme, $ended_first çalıştırma öldürmeden önce bitti, $faults hata$(fault_summary)"
((faults == 0))
