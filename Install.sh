#!/bin/sh
# Installs or reinstalls the product from dist/ of this tree (run as root).
# ProgramFiles, ProgramData and ZEVA_SYSTEM_ROOT choose other places.
cd "$(dirname "$0")" || exit 1
ZEVA_TREE=$(pwd)
. "$ZEVA_TREE/scripts/maintenance-program.sh"
if zeva_find_maintenance_program && "$ZEVA_BAKIM" install "$ZEVA_TREE"; then
  zeva_pause
  exit 0
fi
echo "Kurulum hatasi."
zeva_pause
exit 1
