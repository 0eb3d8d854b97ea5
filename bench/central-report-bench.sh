#!/usr/bin/env bash
# central_report over collected overview logs: ZB_MACHINES machines (default
# 1,000, ten per customer folder) of ZB_LINES lines each (default 10,000, 20
# jobs, with a CRLF line end as the product writes), against the yardstick of
# reading every byte once and counting the lines (find | cat | wc -l).
set -euo pipefail
machines=${ZB_MACHINES:-1000}
lines=${ZB_LINES:-10000}
tool=${1:-build/test/bin/central_report}
work=$(mktemp -d "${TMPDIR:-/tmp}/zeva-central-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/in" "$machines" "$lines" <<'PY'
import os, sys
root, machines, lines = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
jobs = ["%032x" % (0x0f3c2b1a9d8e4f7a8b6c5d4e3f2a1b0c + j) for j in range(20)]
words = ["BAŞARILI"] * 8 + ["KISMİ/HATA", "DURDURULDU"]
for m in range(machines):
    folder = os.path.join(root, "Musteri%03d" % (m // 10), "Makine%04d" % m)
    os.makedirs(folder)
    out = []
    for i in range(lines):
        day, rest = divmod(i * 37, 86400)
        stamp = "2026-%02d-%02dT%02d:%02d:%02d.%07dZ" % (
            1 + day // 28 % 12, 1 + day % 28, rest // 3600, rest // 60 % 60, rest % 60, i * 7919 % 10000000)
        out.append("%s|%s|%s|%d|%d|%d\r\n" % (stamp, jobs[i % 20], words[i % 10], i % 50, i % 900, i % 3))
    with open(os.path.join(folder, "overview.log"), "w", encoding="utf-8", newline="") as f:
        f.write("".join(out))
PY
du -sh "$work/in"
farm-bench -n 3 --timeout 900 --vs "sh -c 'find $work/in -name overview.log -exec cat {} + | wc -l'" \
  -- "$tool" "$work/in" "$work/rapor.html"
