#!/bin/sh
# Starts the installed tray agent now, without waiting for it.
cd "$(dirname "$0")" || exit 1
. "$(pwd)/scripts/maintenance-program.sh"
case "$ProgramFiles" in
  /*) program_files=$ProgramFiles ;;
  *) program_files=/opt ;;
esac
tray="$program_files/ZevaBilgisayarYedekleme/ZevaBilgisayarYedeklemeTray"
if [ ! -f "$tray" ] || [ ! -x "$tray" ]; then
  echo "Sistem tepsisi uygulamasi bulunamadi. Once Install.sh veya Update.sh calistirin."
  zeva_pause
  exit 1
fi
setsid -f "$tray" </dev/null >/dev/null 2>&1
exit 0
