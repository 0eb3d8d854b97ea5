#!/usr/bin/env bash
# Copy benchmark: runs the console program's copy run and its yardsticks side
# by side on generated trees and prints times, throughput, ratios and whether
# each target was met. Nothing here asserts a time inside the test suite.
#
#   bash bench/run-copy-bench.sh                 # full run, 10 to 15 minutes on 2 cores
#   ZB_SCALE=0.1 bash bench/run-copy-bench.sh    # quick run on a tenth of the data
#
# Measurements (product first or second in alternating order, every one
# ZB_REPEAT times; best and median are reported, verdicts use the best):
#   1. First backup with the job defaults (verification and versions on) of
#      "small", "medium" and "large" into an empty target, against
#      `rsync -a --fsync SRC/ DST/` followed by sha256sum of every copy.
#      Target: product time <= yardstick time.
#   2. A run that finds nothing changed on "small", against `rsync -a` on an
#      unchanged tree. Target: <= 1.5 x rsync.
#   3. File digest throughput (zeva::FileOps::Sha256File, through
#      ZevaFileHashThroughput) on the "large" files against
#      `openssl dgst -sha256`, page cache warm. Target: >= 0.9 x openssl.
#   4. Peak resident memory (GNU time "Maximum resident set size") of a run
#      over ZB_MANY_FILES tiny files (target <= 150 MB), and of a run copying
#      one ZB_HUGE_MB file against a run copying one 1 MiB file (the
#      difference should stay near the two 1 MiB buffers of the design).
#
# Page cache: when /proc/sys/vm/drop_caches can be written (root), every run
# of measurements 1 and 2 starts cold (sync, drop); otherwise every run starts
# with the source read once (warm) and the output says so.
#
# Settings (environment):
#   ZB_SCALE=1                   multiplies every file count and the big-file sizes
#   ZB_REPEAT=2                  runs per side and measurement (at least 2 recommended)
#   ZB_SMALL_FILES=30000 ZB_SMALL_MIN=1024 ZB_SMALL_MAX=16384
#   ZB_MEDIUM_FILES=1000 ZB_MEDIUM_MIN=65536 ZB_MEDIUM_MAX=1048576
#   ZB_LARGE_FILES=4 ZB_LARGE_MB=256
#   ZB_MANY_FILES=300000 ZB_MANY_MIN=1 ZB_MANY_MAX=1024
#   ZB_HUGE_MB=4096
#   ZB_MANY_REPEAT=1             runs of the many-files memory measurement (peak memory
#                                hardly varies; each run copies every tiny file)
#   ZB_MANY_ON_TMPFS=1           put the many-files tree on a private tmpfs (memory
#                                is what is measured there; fsync on disk would
#                                only make it slow)
#   ZB_ONLY=first,unchanged,hash,memory   which measurements to run
#   ZB_CACHE=auto|cold|warm      page-cache policy (auto: cold when possible)
#   ZB_WORK=/tmp/zeva-copy-bench work folder (datasets, targets, data folders)
#   ZB_KEEP=0                    1 keeps the work folder (datasets are reused
#                                when their settings match)
#   ZB_BUILD=<repo>/build/bench  build folder; configured (Release, tests off,
#                                verifier of the test password) when empty
#   ZB_NO_BUILD=0                1 uses the programs already built
#   ZB_ADMIN_PASSWORD            password of the build's administrator verifier;
#                                defaults to the test password of the test preset
#   ZB_OUT=/tmp/zeva-copy-bench-results.md   where the result table is also written
#
# Needs root for apt-get (rsync, time, openssl, python3 when missing), for
# dropping the page cache and for the tmpfs mount; without root those steps
# are skipped and the output says so.
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ZB_BUILD:-$REPO/build/bench}
WORK=${ZB_WORK:-/tmp/zeva-copy-bench}
SCALE=${ZB_SCALE:-1}
REPEAT=${ZB_REPEAT:-2}
ONLY=${ZB_ONLY:-first,unchanged,hash,memory}
CACHE=${ZB_CACHE:-auto}
KEEP=${ZB_KEEP:-0}
OUT=${ZB_OUT:-/tmp/zeva-copy-bench-results.md}
PASSWORD=${ZB_ADMIN_PASSWORD:-Test-Şifre-çğıİöşü 2.1.5}
TEST_VERIFIER=8b65806eb7264db3686ecb2638461215b0450b884e21172efedb2011c9c065ac:b1fecc1f438faf2af94c1e1f2761bd9401d362d9f92bc8857f2079beebabef51

scaled() { awk -v n="$1" -v s="$SCALE" 'BEGIN { v = int(n * s + 0.5); print (v < 1 ? 1 : v) }'; }
SMALL_FILES=$(scaled "${ZB_SMALL_FILES:-30000}")
SMALL_MIN=${ZB_SMALL_MIN:-1024}
SMALL_MAX=${ZB_SMALL_MAX:-16384}
MEDIUM_FILES=$(scaled "${ZB_MEDIUM_FILES:-1000}")
MEDIUM_MIN=${ZB_MEDIUM_MIN:-65536}
MEDIUM_MAX=${ZB_MEDIUM_MAX:-1048576}
LARGE_FILES=${ZB_LARGE_FILES:-4}
LARGE_MB=$(scaled "${ZB_LARGE_MB:-256}")
MANY_FILES=$(scaled "${ZB_MANY_FILES:-300000}")
MANY_MIN=${ZB_MANY_MIN:-1}
MANY_MAX=${ZB_MANY_MAX:-1024}
HUGE_MB=$(scaled "${ZB_HUGE_MB:-4096}")
MANY_ON_TMPFS=${ZB_MANY_ON_TMPFS:-1}
MANY_REPEAT=${ZB_MANY_REPEAT:-1}

CLI=$BUILD/bin/ZevaBilgisayarYedeklemeCLI
PTY=$BUILD/bin/PtyRun
HASHER=$BUILD/bin/ZevaFileHashThroughput
GENERATE=$REPO/bench/copy/make_dataset.py
PROMPT="Yönetici şifresi: "
NCPU=$(nproc)
HZ=$(getconf CLK_TCK)

wants() { [[ ",$ONLY," == *",$1,"* ]]; }
say() { printf '%s\n' "$*" >&2; }
die() { say "run-copy-bench: $*"; exit 1; }

# ---------------------------------------------------------------- tools, build

ensure_packages() {
  local missing=() tool package
  for pair in rsync:rsync /usr/bin/time:time openssl:openssl python3:python3 sha256sum:coreutils; do
    tool=${pair%%:*} package=${pair#*:}
    command -v "$tool" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || die "missing ${missing[*]}; install them (apt-get install ${missing[*]})"
  say "Installing ${missing[*]} ..."
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_programs() {
  if [ "${ZB_NO_BUILD:-0}" != 1 ]; then
    if [ ! -f "$BUILD/build.ninja" ]; then
      cmake -S "$REPO" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEVA_BUILD_TESTS=OFF \
        -DZEVA_ADMIN_VERIFIER="${ZB_ADMIN_VERIFIER:-$TEST_VERIFIER}" >/dev/null
    fi
    local targets=(ZevaBilgisayarYedeklemeCLI PtyRun)
    if ninja -C "$BUILD" -t targets all 2>/dev/null | grep -q '^ZevaFileHashThroughput:'; then
      targets+=(ZevaFileHashThroughput)
    else
      HASHER=""  # a program left from another configuration would be stale
    fi
    cmake --build "$BUILD" --target "${targets[@]}" -j"$NCPU" >/dev/null || die "build failed"
  fi
  [ -x "$CLI" ] && [ -x "$PTY" ] || die "no console program in $BUILD/bin"
}

# ---------------------------------------------------------------- measuring

# Busy CPU time of the whole machine in clock ticks (idle and I/O wait excluded).
machine_busy_ticks() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9; exit }' /proc/stat; }

CAN_DROP=0
decide_cache_policy() {
  if [ "$CACHE" != warm ] && { sync; echo 3 2>/dev/null >/proc/sys/vm/drop_caches; } 2>/dev/null; then
    CAN_DROP=1
  elif [ "$CACHE" = cold ]; then
    die "ZB_CACHE=cold but the page cache cannot be dropped here"
  fi
}

# Brings the page cache to the run's starting state: cold (everything
# written so far on disk, caches dropped) or warm (the source read once).
prepare_cache() {
  local source=$1
  sync
  if [ "$CAN_DROP" = 1 ]; then
    echo 3 >/proc/sys/vm/drop_caches
  else
    find "$source" -type f -print0 | xargs -0 -r cat >/dev/null
  fi
}

# measure LOG COMMAND...: runs the command with standard input passed on and
# sets M_WALL (s), M_CPU (s of user + system time of the command and its
# children), M_RSS (KiB, largest process), M_OTHERS (share of the machine's
# CPUs used by other processes meanwhile, %) and M_RC.
measure() {
  local log=$1 tf=$WORK/.time b0 b1 t0 t1 user sys rss
  shift
  b0=$(machine_busy_ticks)
  t0=$(date +%s%N)
  set +e
  /usr/bin/time -f '%U %S %M' -o "$tf" "$@" >"$log" 2>&1
  M_RC=$?
  set -e
  t1=$(date +%s%N)
  b1=$(machine_busy_ticks)
  read -r user sys rss < <(tail -n 1 "$tf") || true
  M_WALL=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  M_CPU=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  M_RSS=$rss
  M_OTHERS=$(awk -v b0="$b0" -v b1="$b1" -v hz="$HZ" -v cpu="$M_CPU" -v w="$M_WALL" -v n="$NCPU" \
    'BEGIN { o = (b1 - b0) / hz - cpu; if (o < 0) o = 0; printf "%.0f", (w > 0 ? 100 * o / (w * n) : 0) }')
  [ "$M_OTHERS" -gt "$MAX_OTHERS" ] && MAX_OTHERS=$M_OTHERS
  return 0
}
MAX_OTHERS=0

# Best and median of the numbers given.
best_of() { printf '%s\n' "$@" | sort -g | head -n 1; }
median_of() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2);
    printf "%.3f", (NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2) }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# Ratio of a product time without the console's fixed start (START_S) to a yardstick time.
net_ratio() { awk -v a="$1" -v s="$START_S" -v b="$2" 'BEGIN { a -= s; if (a < 0) a = 0; printf "%.2f", (b > 0 ? a / b : 0) }'; }
START_S=0
mbps() { awk -v bytes="$1" -v s="$2" 'BEGIN { printf "%.1f", (s > 0 ? bytes / s / 1e6 : 0) }'; }
verdict() { awk -v v="$1" -v limit="$3" -v op="$2" \
  'BEGIN { ok = (op == "<=" ? v <= limit : v >= limit); print (ok ? "PASS" : "MISS") }'; }

# ---------------------------------------------------------------- product runs

# Windows form of a host path: drive C: is the root file system.
windows_path() { local p=${1//\//\\}; printf 'C:%s' "$p"; }

# new_data_folder FOLDER ID SOURCE TARGET: a data folder with one job, all
# settings at their defaults.
new_data_folder() {
  local data=$1 id=$2 source=$3 target=$4
  rm -rf "$data"
  mkdir -p "$data/ZevaBilgisayarYedekleme"
  cat >"$data/ZevaBilgisayarYedekleme/jobs.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<BackupJobs>
  <Job>
    <Id>$id</Id>
    <Name>Kıyaslama $(basename "$source")</Name>
    <SourcePath>$(windows_path "$source")</SourcePath>
    <TargetPath>$(windows_path "$target")</TargetPath>
  </Job>
</BackupJobs>
XML
}

job_id() { printf '%s' "$1" | md5sum | cut -c1-32; }

# product_run DATA ID LOG [extra wrapper...]: one console run of the job.
product_run() {
  local data=$1 id=$2 log=$3
  measure "$log" env ProgramData="$data" "$PTY" --expect "$PROMPT" --stdin-password --timeout 7200 \
    -- "$CLI" --run "$id" <<<"$PASSWORD"
}

# Counters from the console's closing line: sets R_COPIED R_SKIPPED R_ERRORS.
read_counters() {
  local line
  line=$(grep -ao 'Kopyalanan: [0-9]*, Atlanan: [0-9]*, Hatalı: [0-9]*' "$1" | tail -n 1 || true)
  if [ -z "$line" ]; then
    R_COPIED=-1 R_SKIPPED=-1 R_ERRORS=-1
    return 1
  fi
  R_COPIED=$(sed 's/Kopyalanan: \([0-9]*\),.*/\1/' <<<"$line")
  R_SKIPPED=$(sed 's/.*Atlanan: \([0-9]*\),.*/\1/' <<<"$line")
  R_ERRORS=$(sed 's/.*Hatalı: \([0-9]*\)/\1/' <<<"$line")
}

# Files and bytes of a backup target without the product's own folders and marker.
target_census() {
  find "$1" -type f -not -path "$1/.zeva_work/*" -not -path "$1/.zeva_versions/*" \
    -not -name '.zeva-target-*' -printf '%s\n' | awk '{ n++; b += $1 } END { printf "%d %d", n, b }'
}

# Checks a product run: exit code, counters, and (first runs) the copies.
PRODUCT_FAILED=""
check_product() {
  local what=$1 log=$2 files=$3 bytes=$4 target=$5 expect=$6 census
  if ! read_counters "$log" || [ "$M_RC" -ne 0 ] || [ "$R_ERRORS" -ne 0 ]; then
    say "  $what: the console run failed (exit $M_RC); its output:"
    sed 's/^/    | /' "$log" | tail -n 15 >&2
    PRODUCT_FAILED+="$what; "
    return 1
  fi
  if [ "$expect" = copied ]; then
    census=$(target_census "$target")
    if [ "$R_COPIED" -ne "$files" ] || [ "$census" != "$files $bytes" ]; then
      say "  $what: copied $R_COPIED of $files; target holds $census (expected $files $bytes)"
      PRODUCT_FAILED+="$what; "
      return 1
    fi
  elif [ "$R_SKIPPED" -ne "$files" ] || [ "$R_COPIED" -ne 0 ]; then
    say "  $what: skipped $R_SKIPPED, copied $R_COPIED of $files (expected all skipped)"
    PRODUCT_FAILED+="$what; "
    return 1
  fi
}

# ---------------------------------------------------------------- datasets

# dataset NAME FOLDER FILES MIN MAX PER_FOLDER: generates the tree unless the
# same settings made it before; sets D_FILES D_BYTES.
dataset() {
  local name=$1 folder=$2 files=$3 min=$4 max=$5 per=$6 stamp
  stamp="$files $min $max $per $(md5sum <"$GENERATE" | cut -c1-8)"
  if [ ! -f "$folder.stamp" ] || [ "$(cat "$folder.stamp")" != "$stamp" ]; then
    rm -rf "$folder" "$folder.stamp"
    say "Generating $name: $files files of $min-$max bytes ..."
    python3 "$GENERATE" "$folder" --files "$files" --min "$min" --max "$max" \
      --per-folder "$per" >"$folder.made"
    say "  $(cat "$folder.made")"
    printf '%s' "$stamp" >"$folder.stamp"
  fi
  D_FILES=$files
  D_BYTES=$(find "$folder" -type f -printf '%s\n' | awk '{ b += $1 } END { printf "%d", b }')
}

# ---------------------------------------------------------------- results

ROWS=()
NOTES=()
row() { ROWS+=("| $(IFS='|'; echo "$*" | sed 's/|/ | /g') |"); }

# ---------------------------------------------------------------- 1 and 2

KEPT_DATA="" KEPT_TARGET="" KEPT_RSYNC="" KEPT_ID=""

first_backup() {
  local name=$1 source=$2 files=$3 bytes=$4 rep id data target dst log pt=() yt=() order
  say "First backup, $name ($files files, $(mbps "$bytes" 1) MB):"
  id=$(job_id "first-$name")
  for ((rep = 1; rep <= REPEAT; rep++)); do
    for order in 1 2; do
      if { [ $((rep % 2)) -eq 1 ] && [ $order -eq 1 ]; } || { [ $((rep % 2)) -eq 0 ] && [ $order -eq 2 ]; }; then
        data=$WORK/runs/$name-data-$rep target=$WORK/runs/$name-hedef-$rep log=$WORK/logs/first-$name-product-$rep.log
        rm -rf "$target"
        new_data_folder "$data" "$id" "$source" "$target"
        prepare_cache "$source"
        product_run "$data" "$id" "$log"
        say "  product   run $rep: ${M_WALL} s (cpu ${M_CPU} s, other processes ${M_OTHERS}%)"
        check_product "first backup $name, run $rep" "$log" "$files" "$bytes" "$target" copied || return 0
        pt+=("$M_WALL")
        if [ "$name" = small ] && [ "$rep" -eq "$REPEAT" ]; then
          KEPT_DATA=$data KEPT_TARGET=$target KEPT_ID=$id
        else
          rm -rf "$target" "$data"
        fi
      else
        dst=$WORK/runs/$name-rsync-$rep log=$WORK/logs/first-$name-yardstick-$rep.log
        rm -rf "$dst"
        prepare_cache "$source"
        measure "$log" bash -c 'rsync -a --fsync "$1"/ "$2"/ && find "$2" -type f -print0 | xargs -0 -r sha256sum >/dev/null' \
          _ "$source" "$dst"
        [ "$M_RC" -eq 0 ] || die "rsync yardstick failed, see $log"
        say "  yardstick run $rep: ${M_WALL} s (cpu ${M_CPU} s, other processes ${M_OTHERS}%)"
        yt+=("$M_WALL")
        if [ "$name" = small ] && [ "$rep" -eq "$REPEAT" ]; then KEPT_RSYNC=$dst; else rm -rf "$dst"; fi
      fi
    done
  done
  local pb pm yb ym r
  pb=$(best_of "${pt[@]}") pm=$(median_of "${pt[@]}") yb=$(best_of "${yt[@]}") ym=$(median_of "${yt[@]}")
  r=$(ratio "$pb" "$yb")
  row "1. first backup, defaults" "$name: $files files, $(mbps "$bytes" 1) MB" \
    "$pb / $pm" "$(mbps "$bytes" "$pb")" "$yb / $ym" "$(mbps "$bytes" "$yb")" \
    "$r ($(ratio "$pm" "$ym"))" "$(net_ratio "$pb" "$yb")" "≤ 1.00" "$(verdict "$r" '<=' 1.0)"
}

unchanged_run() {
  local source=$1 files=$2 bytes=$3 rep order log pt=() yt=()
  if [ -z "$KEPT_TARGET" ] || [ -z "$KEPT_RSYNC" ]; then
    say "Unchanged run: no completed first backup of small to start from; skipped."
    NOTES+=("Unchanged run not measured: the first backup of small did not complete.")
    return 0
  fi
  say "Unchanged run, small ($files files):"
  for ((rep = 1; rep <= REPEAT; rep++)); do
    for order in 1 2; do
      if { [ $((rep % 2)) -eq 1 ] && [ $order -eq 1 ]; } || { [ $((rep % 2)) -eq 0 ] && [ $order -eq 2 ]; }; then
        log=$WORK/logs/unchanged-product-$rep.log
        prepare_cache "$source"
        product_run "$KEPT_DATA" "$KEPT_ID" "$log"
        say "  product   run $rep: ${M_WALL} s (cpu ${M_CPU} s, other processes ${M_OTHERS}%)"
        check_product "unchanged run, run $rep" "$log" "$files" "$bytes" "$KEPT_TARGET" skipped || return 0
        pt+=("$M_WALL")
      else
        log=$WORK/logs/unchanged-yardstick-$rep.log
        prepare_cache "$source"
        measure "$log" rsync -a "$source"/ "$KEPT_RSYNC"/
        [ "$M_RC" -eq 0 ] || die "rsync failed, see $log"
        say "  yardstick run $rep: ${M_WALL} s (cpu ${M_CPU} s, other processes ${M_OTHERS}%)"
        yt+=("$M_WALL")
      fi
    done
  done
  local pb pm yb ym r
  pb=$(best_of "${pt[@]}") pm=$(median_of "${pt[@]}") yb=$(best_of "${yt[@]}") ym=$(median_of "${yt[@]}")
  r=$(ratio "$pb" "$yb")
  row "2. nothing changed" "small: $files files" "$pb / $pm" "–" "$yb / $ym" "–" \
    "$r ($(ratio "$pm" "$ym"))" "$(net_ratio "$pb" "$yb")" "≤ 1.50" "$(verdict "$r" '<=' 1.5)"
}

# ---------------------------------------------------------------- 3

hash_throughput() {
  local folder=$1 bytes=$2 files=() rep pt=() yt=() ours theirs runs seconds
  if [ -z "$HASHER" ] || [ ! -x "$HASHER" ]; then
    say "File digest: ZevaFileHashThroughput is not built (bench/CMakeLists.txt needs add_subdirectory(copy)); skipped."
    NOTES+=("File digest throughput not measured: ZevaFileHashThroughput is not built.")
    return 0
  fi
  mapfile -d '' files < <(find "$folder" -type f -print0 | sort -z)
  say "File digest, ${#files[@]} files, $(mbps "$bytes" 1) MB, page cache warm:"
  cat "${files[@]}" >/dev/null
  runs=$((REPEAT < 3 ? 3 : REPEAT))
  # openssl is timed as a whole process; its start, taken on an empty file,
  # comes off so that both sides show the digest work alone.
  local empty=$WORK/.empty starts=() openssl_start
  : >"$empty"
  for rep in 1 2 3; do
    measure "$WORK/logs/hash-openssl-start.log" openssl dgst -sha256 "$empty"
    starts+=("$M_WALL")
  done
  openssl_start=$(best_of "${starts[@]}")
  for ((rep = 1; rep <= runs; rep++)); do
    measure "$WORK/logs/hash-product-$rep.log" "$HASHER" "${files[@]}"
    [ "$M_RC" -eq 0 ] || die "ZevaFileHashThroughput failed, see $WORK/logs/hash-product-$rep.log"
    # The tool's own clock covers the digest calls only: loading the
    # product's libraries (ICU among them) is no part of the digest's speed.
    seconds=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$WORK/logs/hash-product-$rep.log")
    pt+=("$seconds")
    say "  product run $rep: ${seconds} s, $(mbps "$bytes" "$seconds") MB/s (process ${M_WALL} s, other processes ${M_OTHERS}%)"
    measure "$WORK/logs/hash-openssl-$rep.log" openssl dgst -sha256 "${files[@]}"
    [ "$M_RC" -eq 0 ] || die "openssl failed"
    seconds=$(awk -v w="$M_WALL" -v s="$openssl_start" 'BEGIN { printf "%.4f", w - s }')
    yt+=("$seconds")
    say "  openssl run $rep: ${seconds} s, $(mbps "$bytes" "$seconds") MB/s (process ${M_WALL} s, other processes ${M_OTHERS}%)"
  done
  # Both must agree on every digest, or the speed means nothing.
  ours=$(grep -v '^bytes=' "$WORK/logs/hash-product-1.log" | awk '{ print tolower($1) }' | sort)
  theirs=$(sed 's/.*= //' "$WORK/logs/hash-openssl-1.log" | sort)
  [ "$ours" = "$theirs" ] || die "the product's digests differ from openssl's"
  local pb pm yb ym r
  pb=$(best_of "${pt[@]}") pm=$(median_of "${pt[@]}") yb=$(best_of "${yt[@]}") ym=$(median_of "${yt[@]}")
  r=$(ratio "$(mbps "$bytes" "$pb")" "$(mbps "$bytes" "$yb")")
  row "3. file digest (SHA-256), warm" "large: ${#files[@]} files, $(mbps "$bytes" 1) MB" \
    "$pb / $pm" "$(mbps "$bytes" "$pb")" "$yb / $ym" "$(mbps "$bytes" "$yb")" \
    "$r ($(ratio "$(mbps "$bytes" "$pm")" "$(mbps "$bytes" "$ym")")) of openssl's MB/s" "–" "≥ 0.90" \
    "$(verdict "$r" '>=' 0.9)"
}

# ---------------------------------------------------------------- 4

RAMDISK=""
memory_many() {
  local base=$WORK/many source target data id rep rss=() yrss=() pt=() yt=() log
  if [ "$MANY_ON_TMPFS" = 1 ]; then
    mkdir -p "$WORK/ram"
    if mountpoint -q "$WORK/ram" || mount -t tmpfs -o size=16g,nr_inodes=4m tmpfs "$WORK/ram" 2>/dev/null; then
      RAMDISK=$WORK/ram
      base=$RAMDISK
    else
      NOTES+=("The many-files tree is on disk: a tmpfs could not be mounted.")
    fi
  fi
  source=$base/kaynak
  dataset many "$source" "$MANY_FILES" "$MANY_MIN" "$MANY_MAX" 200
  local files=$D_FILES bytes=$D_BYTES
  id=$(job_id many)
  say "Peak memory, $files tiny files${RAMDISK:+ (tmpfs)}:"
  for ((rep = 1; rep <= MANY_REPEAT; rep++)); do
    data=$base/data-$rep target=$base/hedef-$rep log=$WORK/logs/memory-many-product-$rep.log
    rm -rf "$target"
    new_data_folder "$data" "$id" "$source" "$target"
    sync
    product_run "$data" "$id" "$log"
    say "  product run $rep: max RSS $((M_RSS / 1024)) MiB, ${M_WALL} s (other processes ${M_OTHERS}%)"
    check_product "many tiny files, run $rep" "$log" "$files" "$bytes" "$target" copied || return 0
    rss+=("$M_RSS") pt+=("$M_WALL")
    rm -rf "$target" "$data"
    log=$WORK/logs/memory-many-rsync-$rep.log
    measure "$log" rsync -a "$source"/ "$base/rsync-$rep"/
    say "  rsync -a    $rep: max RSS $((M_RSS / 1024)) MiB, ${M_WALL} s"
    yrss+=("$M_RSS") yt+=("$M_WALL")
    rm -rf "$base/rsync-$rep"
  done
  local worst ymax
  worst=$(printf '%s\n' "${rss[@]}" | sort -g | tail -n 1)
  ymax=$(printf '%s\n' "${yrss[@]}" | sort -g | tail -n 1)
  row "4a. peak memory, many files" "$files files of $MANY_MIN-$MANY_MAX B" \
    "$(best_of "${pt[@]}") / $(median_of "${pt[@]}")" "max RSS $(awk -v k="$worst" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }') MB" \
    "$(best_of "${yt[@]}") / $(median_of "${yt[@]}") (rsync -a)" "rsync max RSS $(awk -v k="$ymax" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }') MB" \
    "–" "–" "≤ 150 MB" "$(verdict "$(awk -v k="$worst" 'BEGIN { print k * 1024 / 1e6 }')" '<=' 150)"
  rm -rf "$source" "$source.stamp" "$source.made"
}

memory_huge() {
  local base=$WORK/huge rep data target log id small=() big=() pt=()
  mkdir -p "$base"
  dataset huge "$base/kaynak" 1 $((HUGE_MB << 20)) $((HUGE_MB << 20)) 1
  local bytes=$D_BYTES
  dataset one-mib "$base/kaynak-1mib" 1 $((1 << 20)) $((1 << 20)) 1
  say "Peak memory, one file of $HUGE_MB MiB against one of 1 MiB:"
  for ((rep = 1; rep <= REPEAT; rep++)); do
    for what in one-mib huge; do
      id=$(job_id "$what") data=$base/data-$what target=$base/hedef-$what
      log=$WORK/logs/memory-$what-$rep.log
      rm -rf "$target"
      if [ "$what" = huge ]; then
        new_data_folder "$data" "$id" "$base/kaynak" "$target"
      else
        new_data_folder "$data" "$id" "$base/kaynak-1mib" "$target"
      fi
      sync
      product_run "$data" "$id" "$log"
      say "  $what run $rep: max RSS $((M_RSS / 1024)) MiB, ${M_WALL} s (other processes ${M_OTHERS}%)"
      local expected_bytes=$((1 << 20))
      [ "$what" = huge ] && expected_bytes=$bytes
      check_product "one file ($what), run $rep" "$log" 1 "$expected_bytes" "$target" copied || return 0
      if [ "$what" = huge ]; then big+=("$M_RSS") pt+=("$M_WALL"); else small+=("$M_RSS"); fi
      rm -rf "$target" "$data"
    done
  done
  local b s d
  b=$(printf '%s\n' "${big[@]}" | sort -g | tail -n 1)
  s=$(printf '%s\n' "${small[@]}" | sort -g | tail -n 1)
  d=$(( (b - s) / 1024 ))
  row "4b. peak memory, one big file" "1 file of $HUGE_MB MiB" \
    "$(best_of "${pt[@]}") / $(median_of "${pt[@]}")" "max RSS $((b / 1024)) MiB" \
    "1 MiB file: max RSS $((s / 1024)) MiB" "–" "+$d MiB over the 1 MiB file" "–" \
    "flat (≤ +8 MiB; two 1 MiB buffers by design)" "$(verdict "$d" '<=' 8)"
  rm -rf "$base"
}

# ---------------------------------------------------------------- main

cleanup() {
  if [ -n "$RAMDISK" ]; then
    rm -rf "${RAMDISK:?}"/* 2>/dev/null || true
    umount "$RAMDISK" 2>/dev/null || true
  fi
  if [ "$KEEP" != 1 ]; then rm -rf "$WORK"; fi
}

main() {
  ensure_packages
  build_programs
  mkdir -p "$WORK/data" "$WORK/runs" "$WORK/logs"
  trap cleanup EXIT
  rm -rf "$WORK/runs"/*
  decide_cache_policy
  local load_start started
  load_start=$(cut -d' ' -f1-3 /proc/loadavg)
  started=$(date +%s)
  say "Copy benchmark: scale $SCALE, $REPEAT runs per side, page cache $([ "$CAN_DROP" = 1 ] && echo cold || echo warm), load average $load_start"

  # Fixed cost of every console run: start, password check, job store.
  local id data startup=()
  id=$(job_id start) data=$WORK/runs/start-data
  new_data_folder "$data" "$id" "$WORK/data/small" "$WORK/runs/start-hedef"
  for rep in 1 2; do
    measure "$WORK/logs/start-$rep.log" env ProgramData="$data" "$PTY" --expect "$PROMPT" --stdin-password \
      -- "$CLI" --list <<<"$PASSWORD"
    [ "$M_RC" -eq 0 ] || { sed 's/^/    | /' "$WORK/logs/start-$rep.log" >&2; die "the console program does not start"; }
    startup+=("$M_WALL")
  done
  START_S=$(best_of "${startup[@]}")
  NOTES+=("Every product time includes the console's start with the administrator password check (PBKDF2, 350,000 iterations): ${START_S} s, best of 2 runs of \`--list\`. The column \"Ratio without console start\" takes it off the product's best time; the verdict does not.")

  if wants first || wants unchanged; then
    dataset small "$WORK/data/small" "$SMALL_FILES" "$SMALL_MIN" "$SMALL_MAX" 60
    local small_files=$D_FILES small_bytes=$D_BYTES
    first_backup small "$WORK/data/small" "$small_files" "$small_bytes"
    wants unchanged && unchanged_run "$WORK/data/small" "$small_files" "$small_bytes"
    [ -n "$KEPT_TARGET" ] && rm -rf "$KEPT_TARGET" "$KEPT_DATA" "$KEPT_RSYNC"
  fi
  if wants first; then
    dataset medium "$WORK/data/medium" "$MEDIUM_FILES" "$MEDIUM_MIN" "$MEDIUM_MAX" 25
    first_backup medium "$WORK/data/medium" "$D_FILES" "$D_BYTES"
  fi
  if wants first || wants hash; then
    dataset large "$WORK/data/large" "$LARGE_FILES" $((LARGE_MB << 20)) $((LARGE_MB << 20)) 4
    local large_files=$D_FILES large_bytes=$D_BYTES
    wants first && first_backup large "$WORK/data/large" "$large_files" "$large_bytes"
    wants hash && hash_throughput "$WORK/data/large" "$large_bytes"
  fi
  if wants memory; then
    memory_many
    memory_huge
  fi

  local load_end elapsed
  load_end=$(cut -d' ' -f1-3 /proc/loadavg)
  elapsed=$(( $(date +%s) - started ))
  if [ "$MAX_OTHERS" -ge 25 ] || awk -v l="${load_start%% *}" -v n="$NCPU" 'BEGIN { exit !(l >= n / 2) }'; then
    NOTES+=("The machine was busy: load average $load_start at the start, $load_end at the end; other processes used up to $MAX_OTHERS% of the $NCPU CPUs during a measured run. Times are upper bounds.")
  else
    NOTES+=("Load average $load_start at the start, $load_end at the end; other processes used at most $MAX_OTHERS% of the $NCPU CPUs during a measured run.")
  fi
  NOTES+=("Page cache: $([ "$CAN_DROP" = 1 ] && echo 'every run of 1 and 2 started cold (sync, drop_caches)' || echo 'warm: the source was read once before every run (drop_caches not writable)'); digests (3) warm; MB = 10^6 bytes.")
  wants hash && [ -n "$HASHER" ] && [ -x "$HASHER" ] && NOTES+=("Digest speed (3): the product's time is the tool's own clock around the Sha256File calls; openssl's is its process time less its start on an empty file.")
  NOTES+=("Settings: scale $SCALE, $REPEAT runs per side (product and yardstick alternating), verdicts on the best times; whole benchmark ${elapsed} s.")
  [ -n "$PRODUCT_FAILED" ] && NOTES+=("Product runs that failed and were left out: $PRODUCT_FAILED")

  {
    echo "| Measurement | Dataset | Product s (best / median) | Product MB/s | Yardstick s (best / median) | Yardstick MB/s | Ratio best (median) | Ratio without console start | Target | Result |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
    printf '%s\n' "${ROWS[@]}"
    echo
    echo "Yardsticks: 1 \`rsync -a --fsync SRC/ DST/\` then \`sha256sum\` of every copy; 2 \`rsync -a SRC/ DST/\` on an unchanged copy; 3 \`openssl dgst -sha256\`; 4a \`rsync -a\` for reference."
    echo
    printf -- '- %s\n' "${NOTES[@]}"
  } | tee "$OUT"
  say "(table also written to $OUT)"
}

main "$@"
