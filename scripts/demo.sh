#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds, and backs
# up a generated demo folder with the console program, against a temporary
# data folder; then runs the same job again, which skips every file.
#
# The demo build uses the verifier of the test password (CMakePresets.json,
# preset "test"); a real deployment makes its own with tools/MakeVerifier and
# configures the "release" preset with -DZEVA_ADMIN_VERIFIER=<line>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset test >/dev/null
cmake --build --preset test --target ZevaBilgisayarYedeklemeCLI PtyRun

readonly job_id=0f3c2b1a9d8e4f7a8b6c5d4e3f2a1b0c
demo=$(mktemp -d "${TMPDIR:-/tmp}/zeva-demo.XXXXXX")
source_dir="$demo/Kaynak"
target_dir="$demo/Hedef"
data_dir="$demo/ProgramData/ZevaBilgisayarYedekleme"

# A small tree with Turkish names, one file large enough to show the transfer.
make_demo_folder() {
  mkdir -p "$source_dir/Belgeler/Müşteri Dosyaları/2024" "$source_dir/Fotoğraflar/Yaz Tatili" \
    "$source_dir/Muhasebe/Faturalar" "$target_dir" "$data_dir"
  printf 'Merhaba dünya\n' > "$source_dir/Belgeler/not.txt"
  printf 'Sözleşme: Çağrı Öztürk, İzmir\n' > "$source_dir/Belgeler/Müşteri Dosyaları/2024/sözleşme.txt"
  printf 'Fatura;Tutar\nŞubat;1250,00\nMart;980,50\n' > "$source_dir/Muhasebe/Faturalar/ödemeler.csv"
  head -c $((24 * 1024 * 1024)) /dev/urandom > "$source_dir/Fotoğraflar/Yaz Tatili/deniz.raw"
  printf 'Güneşli bir gün\n' > "$source_dir/Fotoğraflar/Yaz Tatili/açıklama.txt"
}

# Job paths are in the product's Windows form: drive C: is the root file system.
windows_path() { local p="C:$1"; printf '%s' "${p//\//\\}"; }

write_jobs() {
  cat > "$data_dir/jobs.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<BackupJobs>
  <Job>
    <Id>$job_id</Id>
    <Name>Demo belgeleri</Name>
    <SourcePath>$(windows_path "$source_dir")</SourcePath>
    <TargetPath>$(windows_path "$target_dir")</TargetPath>
  </Job>
</BackupJobs>
XML
}

# The console asks for the administrator password on its terminal; PtyRun
# types the demo password there, read from its standard input. The terminal
# (password prompt, live progress line, counts line) is shown as it comes.
run_job() {
  local transcript="$demo/run-$1.txt"
  printf '%s\n' 'Test-Şifre-çğıİöşü 2.1.5' |
    ProgramData="$demo/ProgramData" build/test/bin/PtyRun --expect "Yönetici şifresi: " \
      --stdin-password -- build/test/bin/ZevaBilgisayarYedeklemeCLI --run "$job_id" |
    tee "$transcript"
  echo
  echo "Sonuç satırı: $(tr '\r' '\n' < "$transcript" | grep -a '^Kopyalanan: ')"
  echo "CSV raporu:   $(ls -t "$data_dir/Reports/$job_id"/*.csv | head -n 1)"
}

make_demo_folder
write_jobs
echo "Kaynak:       $source_dir"
echo "Hedef:        $target_dir"
echo "Veri klasörü: $data_dir"
echo
echo "== İlk yedekleme: her dosya kopyalanır =="
run_job 1
echo
echo "== İkinci yedekleme: değişen dosya yok, hepsi atlanır =="
run_job 2
echo
echo "Yedeklenen dosyalar:"
(cd "$target_dir" && find . -path ./.zeva_work -prune -o -type f -print | sort)
