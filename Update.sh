#!/bin/sh
# Replaces the installed program files with those of dist/ (run as root).
cd "$(dirname "$0")" || exit 1
ZEVA_TREE=$(pwd)
. "$ZEVA_TREE/scripts/maintenance-program.sh"
if zeva_find_maintenance_program && "$ZEVA_BAKIM" update "$ZEVA_TREE"; then
  echo "Guncelleme tamamlandi."
  zeva_pause
  exit 0
fi
echo "Guncelleme basarisiz. Ekrandaki hatayi kontrol edin."
zeva_pause
exit 1
