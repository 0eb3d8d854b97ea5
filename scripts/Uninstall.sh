#!/bin/sh
# Removes the service and the tray autostart; keeps every file and all data.
cd "$(dirname "$0")/.." || exit 1
ZEVA_TREE=$(pwd)
. "$ZEVA_TREE/scripts/maintenance-program.sh"
zeva_find_maintenance_program || exit 1
exec "$ZEVA_BAKIM" uninstall
