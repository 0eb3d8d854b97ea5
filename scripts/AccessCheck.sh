#!/bin/sh
# The administrator password dialog on its own: exit code 0 when the right password was given.
cd "$(dirname "$0")/.." || exit 1
ZEVA_TREE=$(pwd)
. "$ZEVA_TREE/scripts/maintenance-program.sh"
zeva_find_maintenance_program || exit 1
exec "$ZEVA_BAKIM" access-check
