#!/bin/sh
# Builds dist/ at the top of this tree: the three programs, their .config
# files, the logo and HyperV/ZevaHyperV, HyperV/ZevaHyperVSchedule.
cd "$(dirname "$0")" || exit 1
ZEVA_TREE=$(pwd)
. "$ZEVA_TREE/scripts/maintenance-program.sh"
if zeva_find_maintenance_program && "$ZEVA_BAKIM" build "$ZEVA_TREE"; then
  echo "Derleme tamamlandi. dist klasorunu kontrol edin."
  zeva_pause
  exit 0
fi
echo "Derleme hatasi."
zeva_pause
exit 1
