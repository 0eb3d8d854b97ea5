#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, AddressSanitizer,
# UBSan) and runs each for the given number of seconds, one after another,
# at low priority. Usage:
#
#   bash fuzz/run-fuzz.sh <seconds-per-target> [target...]
#
# Each target starts from its seed corpus in fuzz/corpus/<target> and keeps
# what it finds in build/fuzz/corpus/<target> (reused by the next run);
# inputs that crash, hang, run out of memory or break an invariant are left
# in build/fuzz/findings/<target>/. Prints executions and findings per
# target; exits 1 when any target found something.
set -euo pipefail

seconds="${1:?usage: fuzz/run-fuzz.sh <seconds-per-target> [target...]}"
shift
root="$(cd "$(dirname "$0")/.." && pwd)"
all=(jobs_xml status_xml progress_file tray_snapshot share_account run_now_request version_block)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

cd "$root"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake --preset fuzz "${launcher[@]}" >/dev/null
nice -n 10 cmake --build build/fuzz -j 2 --target "${targets[@]}"

bin="$root/build/fuzz/fuzz"
summary=()
found_any=0
for target in "${targets[@]}"; do
  work="$root/build/fuzz/corpus/$target"
  findings="$root/build/fuzz/findings/$target"
  log="$root/build/fuzz/logs/$target.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384
           -print_final_stats=1 -artifact_prefix="$findings/")
  case "$target" in
    *_xml | progress_file | tray_snapshot) options+=(-dict="$root/fuzz/xml.dict") ;;
  esac
  echo "== $target: ${seconds}s" >&2
  status=0
  # The first corpus folder collects new inputs; the seeds are read only.
  (cd "$findings" && nice -n 10 "$bin/$target" "${options[@]}" "$work" "$root/fuzz/corpus/$target") \
    >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  seconds_run=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  artifacts=$(find "$findings" -maxdepth 1 -type f \
                \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \
                 \) | wc -l)
  if [ "$status" -ne 0 ]; then
    found_any=1
    what=$(grep -m1 -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error:|INVARIANT BROKEN' "$log" || true)
    summary+=("$(printf '%-16s %12s execs  %5ss  FOUND: %s (%s file(s) in %s; log %s)' \
      "$target" "${executions:-?}" "${seconds_run:-?}" "${what:-exit $status}" "$artifacts" "$findings" "$log")")
  else
    summary+=("$(printf '%-16s %12s execs  %5ss  nothing found (corpus %s inputs)' \
      "$target" "${executions:-?}" "${seconds_run:-$seconds}" "$(ls "$work" | wc -l)")")
  fi
done

printf '%s\n' "${summary[@]}"
exit "$found_any"
