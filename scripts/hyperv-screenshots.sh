#!/usr/bin/env bash
# Takes the screenshots of the two Hyper-V windows in docs/screenshots: the
# real main program on an Xvfb display with openbox, its "Hyper-V Sürümü"
# button, the password gate, the manager window, then its "Otomatik
# Zamanlama" button, the gate again and the schedule window. Run as root
# after building the test preset:
#   cmake --build --preset test --target ZevaBilgisayarYedekleme ZevaHyperV ZevaHyperVSchedule
#   bash scripts/hyperv-screenshots.sh
# The password typed is the test build's (never deploy that build).
set -Eeuo pipefail
cd "$(dirname "$0")/.."
bin=build/test/bin
out=docs/screenshots
readonly password='Test-Şifre-çğıİöşü 2.1.5'
readonly display=:96
readonly main_title="Zeva Bilgisayar Yedekleme - Hyper-V Sürümü"
readonly gate_title="Zeva Bilgisayar Yedekleme - Yetkili Girişi"
mkdir -p "$out"

. scripts/screenshot-session.sh
screenshot_session zeva-hyperv-shot xvfb xauth openbox x11-utils xdotool imagemagick

export ProgramData="$work/ProgramData" DISPLAY=$display
mkdir -p "$ProgramData/ZevaBilgisayarYedekleme"

Xvfb $display -screen 0 1280x900x24 -nolisten tcp & pids+=($!)
sleep 1
openbox & pids+=($!)
sleep 1

# The window of a title that is not one of the given ids (the manager has the
# main window's title), once it shows.
window_except() {
  local title=$1; shift
  local id
  for _ in $(seq 1 60); do
    for id in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
      [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
    done
    sleep 0.5
  done
  return 1
}
origin() { xwininfo -id "$1" | awk -v k="Absolute upper-left $2" 'index($0, k) {print $4}'; }
click_in() { xdotool mousemove $(($(origin "$1" X) + $2)) $(($(origin "$1" Y) + $3)) click 1; }
# Types the password into the password window (its box at 20,96, 385 x 26).
type_password() {
  local id
  id=$(window_except "$gate_title")
  # Typing can start before the box has the keyboard: typed again while the window stays.
  for _ in 1 2 3; do
    sleep 1.5
    click_in "$id" 200 108
    xdotool key ctrl+a BackSpace
    xdotool type --delay 30 "$password"
    xdotool key Return
    sleep 1
    xdotool search --onlyvisible --name "^$gate_title\$" 2>/dev/null | grep -qx "$id" || return 0
  done
  return 1
}
shot() {
  sleep 2  # drawn, and no longer moving into place
  import -window "$1" "png:$out/$2.png"
}

"$bin/ZevaBilgisayarYedekleme" & pids+=($!)
type_password
main=$(window_except "$main_title")
sleep 2
# "Hyper-V Sürümü", the last button of the command bar (header 94, bar margin 13).
click_in "$main" 793 $((94 + 13 + 17))
type_password
manager=$(window_except "$main_title" "$main")
shot "$manager" hyperv-manager

# "Otomatik Zamanlama", the fifth button below the form.
click_in "$manager" 642 262
type_password
schedule=$(window_except "Zeva Bilgisayar - Hyper-V Otomatik Zamanlama")
shot "$schedule" hyperv-schedule
ls -l "$out"/hyperv-*.png
