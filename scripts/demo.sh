#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds, and runs
# the console program against a temporary data folder with a demo job.
#
# The demo build uses the verifier of the test password (CMakePresets.json,
# preset "test"); a real deployment makes its own with tools/MakeVerifier and
# configures the "release" preset with -DZEVA_ADMIN_VERIFIER=<line>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset test >/dev/null
cmake --build --preset test --target ZevaBilgisayarYedeklemeCLI PtyRun

demo=$(mktemp -d "${TMPDIR:-/tmp}/zeva-demo.XXXXXX")
mkdir -p "$demo/ProgramData/ZevaBilgisayarYedekleme" "$demo/Kaynak/Belgeler" "$demo/Hedef"
printf 'Merhaba dünya\n' > "$demo/Kaynak/Belgeler/not.txt"
cat > "$demo/ProgramData/ZevaBilgisayarYedekleme/jobs.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<BackupJobs>
  <Job>
    <Id>0f3c2b1a9d8e4f7a8b6c5d4e3f2a1b0c</Id>
    <Name>Demo belgeleri</Name>
    <SourcePath>C:${demo//\//\\}\\Kaynak</SourcePath>
    <TargetPath>C:${demo//\//\\}\\Hedef</TargetPath>
  </Job>
</BackupJobs>
XML

echo "Veri klasörü: $demo/ProgramData/ZevaBilgisayarYedekleme"
# The console asks for the administrator password on its terminal; PtyRun
# types the demo password there, read from its standard input.
printf '%s\n' 'Test-Şifre-çğıİöşü 2.1.5' |
  ProgramData="$demo/ProgramData" build/test/bin/PtyRun --expect "Yönetici şifresi: " --stdin-password -- \
    build/test/bin/ZevaBilgisayarYedeklemeCLI --list
echo "Günlük: $(ls "$demo"/ProgramData/ZevaBilgisayarYedekleme/Logs/ 2>/dev/null || true)"
