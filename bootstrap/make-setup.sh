#!/usr/bin/env bash
# Makes the release's Setup program: builds the release programs, stages the
# archive (installer/Setup-Wizard, and ZevaBilgisayarYedekleme_v2_1_5/ with
# the repository's files and prebuilt/ holding the programs) and appends it
# to the bootstrapper.
#
#   ZEVA_ADMIN_VERIFIER=<salt:key> bash bootstrap/make-setup.sh [OUTPUT]
#   bash bootstrap/make-setup.sh --test-release [OUTPUT]
#
# The verifier is the deployment's (tools/MakeVerifier makes it). A test
# release takes the test build's verifier instead: never deploy it. OUTPUT
# is build/setup/Setup (build/setup-test/Setup for a test release) unless
# given. ZEVA_JOBS sets the compile jobs (2 unless set).
set -euo pipefail
cd "$(dirname "$0")/.."

test_release=false
if [ "${1:-}" = "--test-release" ]; then
  test_release=true
  shift
fi

if $test_release; then
  verifier=$(python3 -c 'import json
presets = json.load(open("CMakePresets.json"))["configurePresets"]
print(next(p for p in presets if p["name"] == "test")["cacheVariables"]["ZEVA_ADMIN_VERIFIER"])')
  build=build/release-test
  output=${1:-build/setup-test/Setup}
else
  verifier=${ZEVA_ADMIN_VERIFIER:-}
  if [ -z "$verifier" ]; then
    echo "ZEVA_ADMIN_VERIFIER gerekli (tools/MakeVerifier ile üretilir); deneme sürümü için --test-release." >&2
    exit 1
  fi
  build=build/release
  output=${1:-build/setup/Setup}
fi

programs=(ZevaBilgisayarYedekleme ZevaBilgisayarYedeklemeCLI ZevaBilgisayarYedeklemeTray ZevaBakim)
hyperv=(ZevaHyperV ZevaHyperVSchedule)

cmake --preset release -B "$build" -DZEVA_ADMIN_VERIFIER="$verifier" >/dev/null
cmake --build "$build" -j "${ZEVA_JOBS:-2}" --target "${programs[@]}" "${hyperv[@]}" \
  ZevaSetupWizard Setup MakeSetup

staging=$(mktemp -d "${TMPDIR:-/tmp}/zeva-setup-staging.XXXXXX")
trap 'rm -rf "$staging"' EXIT
tree="$staging/ZevaBilgisayarYedekleme_v2_1_5"
mkdir -p "$staging/installer" "$tree/prebuilt/HyperV"
install -m 0755 "$build/bin/Setup-Wizard" "$staging/installer/Setup-Wizard"
# The repository's files as they stand in this working tree.
git ls-files -z | while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] && cp --parents -p "$file" "$tree/"
done
for p in "${programs[@]}"; do install -m 0755 "$build/bin/$p" "$tree/prebuilt/$p"; done
for p in "${hyperv[@]}"; do install -m 0755 "$build/bin/$p" "$tree/prebuilt/HyperV/$p"; done

mkdir -p "$(dirname "$output")"
"$build/bin/MakeSetup" "$build/bin/Setup" "$staging" "$output"
