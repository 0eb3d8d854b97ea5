# Functions of the crash test (sourced by run-crash-test.sh): one source
# tree, a job per target, runs that are killed with SIGKILL at a random
# moment, and the checks that follow each kill and each completing run.
#
# A "manifest" is the sorted output of sha256sum over a tree's user files,
# one "<digest>  ./<relative path>" line each.

# The programs as built; copied aside by the test so that a rebuild while
# it runs changes nothing under it (see use_programs_from).
BUILT_CLI=build/test/bin/ZevaBilgisayarYedeklemeCLI
BUILT_PTYRUN=build/test/bin/PtyRun
CLI=$BUILT_CLI
PTYRUN=$BUILT_PTYRUN
readonly TEST_PASSWORD='Test-Şifre-çğıİöşü 2.1.5'

use_programs_from() {
  mkdir -p "$1"
  cp "$BUILT_CLI" "$BUILT_PTYRUN" "$1/" || return 1
  CLI=$1/$(basename "$BUILT_CLI")
  PTYRUN=$1/$(basename "$BUILT_PTYRUN")
}

# Random bytes of a random size between $2 and $3 bytes into file $1.
random_file() {
  local size=$(( $2 + (RANDOM * 32768 + RANDOM) % ($3 - $2 + 1) ))
  mkdir -p "$(dirname "$1")"
  head -c "$size" /dev/urandom > "$1.tmp" && mv -f "$1.tmp" "$1"
}

# The first source: small, medium and large files in nested folders with
# Turkish names.
make_source() {
  local src=$1 i
  for i in $(seq 1 24); do random_file "$src/Belgeler/Klasör$((i % 4))/not-$i.txt" 100 65536; done
  for i in $(seq 1 6); do random_file "$src/Fotoğraflar/çekim-$i.raw" 1048576 4194304; done
  for i in 1 2; do random_file "$src/Arşiv/büyük-$i.bin" 8388608 16777216; done
}

# Changes a few files of the source and adds one, as a user would between
# two runs. Nothing is deleted: a run never removes a copy.
mutate_source() {
  local src=$1 file
  mapfile -t small < <(find "$src/Belgeler" -type f | shuf -n 5)
  for file in "${small[@]}"; do random_file "$file" 100 65536; done
  mapfile -t medium < <(find "$src/Fotoğraflar" -type f | shuf -n 2)
  for file in "${medium[@]}"; do random_file "$file" 1048576 4194304; done
  if (( RANDOM % 2 )); then random_file "$src/Arşiv/büyük-$(( RANDOM % 2 + 1 )).bin" 8388608 16777216; fi
  random_file "$src/Belgeler/Yeni/ek-$RANDOM$RANDOM.txt" 0 200000
}

# Manifest of a tree, leaving out the product's work names at its root.
manifest() {
  (cd "$1" && find . -path ./.zeva_work -prune -o -path ./.zeva_versions -prune -o \
     -type f ! -path './.zeva-target-*' -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# Job XML for one job.
job_xml() {
  local id=$1 name=$2 source=$3 target=$4 versions=$5 vss=${6:-false}
  cat <<XML
  <Job>
    <Id>$id</Id>
    <Name>$name</Name>
    <SourcePath>$source</SourcePath>
    <TargetPath>$target</TargetPath>
    <KeepVersions>$versions</KeepVersions>
    <MaxVersionsPerFile>3</MaxVersionsPerFile>
    <VerifyAfterCopy>true</VerifyAfterCopy>
    <ProtectMassChanges>false</ProtectMassChanges>
    <RetryCount>1</RetryCount>
    <UseLocalVss>$vss</UseLocalVss>
  </Job>
XML
}

windows_path() { local p="C:$1"; printf '%s' "${p//\//\\}"; }

# Starts `--run <id>` on a terminal in the background; sets RUN_PTY to the
# PtyRun pid. Output goes to file $2.
start_run() {
  printf '%s\n' "$TEST_PASSWORD" |
    ProgramData="$PROGRAM_DATA" "$PTYRUN" --expect "Yönetici şifresi: " --stdin-password \
      --timeout 600 -- "$CLI" --run "$1" > "$2" 2>&1 &
  RUN_PTY=$!
}

# The console's pid under PtyRun, waiting briefly for the fork.
console_pid() {
  local pid tries
  for tries in $(seq 1 200); do
    pid=$(pgrep -P "$1" | head -n 1)
    if [[ -n $pid ]]; then echo "$pid"; return 0; fi
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.005
  done
  return 1
}

# Runs job $1 and kills its console with SIGKILL after $2 seconds. Returns 0
# when the kill landed, 1 when the run ended first.
run_and_kill() {
  local out=$3 pid
  start_run "$1" "$out"
  pid=$(console_pid "$RUN_PTY") || { wait "$RUN_PTY"; return 1; }
  sleep "$2"
  if kill -KILL "$pid" 2>/dev/null; then
    wait "$RUN_PTY" 2>/dev/null
    # A run that had already printed its counts line ended before the kill.
    if tr '\r' '\n' < "$out" | grep -aq '^Kopyalanan: '; then return 1; fi
    return 0
  fi
  wait "$RUN_PTY" 2>/dev/null
  return 1
}

# Runs job $1 to its end; prints the counts line. Fails when the run fails
# or reports an error.
run_to_end() {
  local out=$2 line
  start_run "$1" "$out"
  wait "$RUN_PTY" || true
  line=$(tr '\r' '\n' < "$out" | grep -a '^Kopyalanan: ' | tail -n 1)
  echo "$line"
  [[ -n $line && $line == *"Hatalı: 0" ]]
}

# After a kill: every file of the target is its old copy or the complete new
# copy (old manifest $2, new manifest $3), and no old copy is missing. Each
# fault is one line "HATA[<kind>]: ...": "bozuk" a file that is neither,
# "kenarda" a missing file whose old copy waits under a work or version
# name, "kayip" a missing file whose old copy is nowhere.
check_after_kill() {
  local target=$1 old=$2 new=$3 id=$4 faults=0 digest path aside
  while read -r digest path; do
    if grep -qxF "$digest  $path" "$old" || grep -qxF "$digest  $path" "$new"; then continue; fi
    echo "HATA[bozuk]: $path ne eski ne de yeni kopya (sha256 $digest)"
    faults=$((faults + 1))
  done < <(manifest "$target")
  while read -r digest path; do
    [[ -f "$target/$path" ]] && continue
    faults=$((faults + 1))
    aside=$(find "$target/.zeva_work/$id" "$target/.zeva_versions/$path" -type f -print0 2>/dev/null |
      xargs -0 -r sha256sum)
    if grep -q "^$digest " <<< "$aside"; then
      echo "HATA[kenarda]: $path hedefte yok; eski kopyası iş ya da sürüm adında duruyor"
    else
      echo "HATA[kayip]: $path hedefte yok ve eski kopyası hiçbir yerde yok"
    fi
  done < "$old"
  return "$faults"
}

# After a completing run: the target holds exactly the source's files with
# the source's content, and the job's work folder holds no work file. The
# target's manifest is left in file $4.
check_after_run() {
  local target=$1 new=$2 id=$3 saved=$4 faults=0 stray
  manifest "$target" > "$saved"
  if ! diff -q "$saved" "$new" >/dev/null; then
    echo "HATA[eslesmiyor]: hedef kaynakla aynı değil:"
    diff "$saved" "$new" | head -n 20
    faults=$((faults + 1))
  fi
  stray=$(find "$target/.zeva_work/$id" -mindepth 1 2>/dev/null | head -n 20)
  if [[ -n $stray ]]; then
    echo "HATA[artik]: iş dosyası kaldı:"
    echo "$stray"
    faults=$((faults + 1))
  fi
  return "$faults"
}
