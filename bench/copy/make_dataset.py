#!/usr/bin/env python3
"""Writes a deterministic source tree for the copy benchmark.

The same seed and sizes always give the same names and the same bytes. Folder
and file names carry the Turkish letters (ç ğ ı İ ö ş ü) and blanks, the way
real user folders do. Content is cut from a random pool drawn from the seed,
with each file (and each 1 MiB block of a big file) stamped with its own
number, so no two files are equal and nothing compresses.

    make_dataset.py ROOT --files N --min BYTES --max BYTES [--per-folder K] [--seed S]

Prints one line: "files=<n> bytes=<total> seconds=<time to write>".
One process writes the whole tree; big files go out in 1 MiB blocks.
"""

import argparse
import os
import random
import sys
import time

POOL_SIZE = 16 << 20
BLOCK = 1 << 20

FOLDER_WORDS = [
    "Müşteri Dosyaları",
    "Çalışma Belgeleri",
    "Öğrenci Kayıtları",
    "İşlem Günlüğü",
    "Şube Raporları",
    "Ürün Görselleri",
    "Iğdır Yazışmaları",
    "Değerlendirme Arşivi",
]
FILE_WORDS = [
    "Fatura_çğıİöşü",
    "Sözleşme",
    "Bütçe Özeti",
    "Ödeme_Planı",
    "İş Takvimi",
    "Şikâyet_Kaydı",
    "Görüşme Notu",
    "Yıllık_Değerlendirme",
]
EXTENSIONS = [".txt", ".docx", ".xlsx", ".pdf", ".jpg"]
FANOUT = 8  # subfolders per folder below the top level
DEPTH = 3   # folder levels below the root


def folder_of(index):
    """Relative folder of leaf folder number `index`: DEPTH levels, the top one unbounded."""
    parts = []
    for level in range(DEPTH - 1):
        parts.append(index % FANOUT)
        index //= FANOUT
    parts.append(index)
    parts.reverse()
    return os.path.join(*(f"{FOLDER_WORDS[(n + level) % len(FOLDER_WORDS)]} {n:02d}"
                          for level, n in enumerate(parts)))


def make_pool(rng):
    return b"".join(rng.randbytes(BLOCK) for _ in range(POOL_SIZE // BLOCK))


def write_file(path, size, number, rng, pool):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        view = memoryview(pool)
        block_number = 0
        remaining = size
        while remaining > 0:
            n = min(remaining, BLOCK)
            stamp = (number.to_bytes(8, "little") + block_number.to_bytes(8, "little"))[: n]
            offset = rng.randrange(0, POOL_SIZE - BLOCK)
            os.write(fd, stamp)
            if n > len(stamp):
                os.write(fd, view[offset:offset + n - len(stamp)])
            remaining -= n
            block_number += 1
    finally:
        os.close(fd)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--files", type=int, required=True)
    parser.add_argument("--min", type=int, required=True, help="smallest file in bytes")
    parser.add_argument("--max", type=int, required=True, help="largest file in bytes")
    parser.add_argument("--per-folder", type=int, default=60)
    parser.add_argument("--seed", type=int, default=20250105)
    args = parser.parse_args()
    if args.files < 1 or args.min < 1 or args.max < args.min or args.per_folder < 1:
        parser.error("need --files >= 1, 1 <= --min <= --max, --per-folder >= 1")

    start = time.monotonic()
    rng = random.Random(args.seed)
    pool = make_pool(rng)
    total = 0
    made = set()
    for number in range(args.files):
        folder = os.path.join(args.root, folder_of(number // args.per_folder))
        if folder not in made:
            os.makedirs(folder, exist_ok=True)
            made.add(folder)
        name = (f"{FILE_WORDS[number % len(FILE_WORDS)]} {number:06d}"
                f"{EXTENSIONS[number % len(EXTENSIONS)]}")
        size = rng.randint(args.min, args.max)
        write_file(os.path.join(folder, name), size, number, rng, pool)
        total += size
    print(f"files={args.files} bytes={total} seconds={time.monotonic() - start:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
