#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots: the real programs on an Xvfb
# display with openbox and trayer as the tray host, against a temporary data
# folder holding three jobs, one of them running (live progress) while the
# main window shows. Run as root after building the test preset:
#   cmake --build --preset test --target ZevaBilgisayarYedekleme ZevaBilgisayarYedeklemeCLI \
#     ZevaBilgisayarYedeklemeTray PtyRun
#   bash scripts/gui-screenshots.sh
# The password typed is the test build's (never deploy that build).
set -Eeuo pipefail
cd "$(dirname "$0")/.."
bin=build/test/bin
out=docs/screenshots
readonly password='Test-Şifre-çğıİöşü 2.1.5'
readonly display=:97
mkdir -p "$out"

# Xvfb, a tray host, a window manager and the screen grabber (not needed by the tests)
. scripts/screenshot-session.sh
screenshot_session zeva-shot xvfb xauth trayer openbox x11-apps x11-utils x11-xserver-utils xdotool imagemagick

export ProgramData="$work/ProgramData" DISPLAY=$display
data="$ProgramData/ZevaBilgisayarYedekleme"
mkdir -p "$data" "$work/Muhasebe" "$work/Belgeler" "$work/Fotoğraflar" "$work/Hedef1" "$work/Hedef2"
for i in 1 2 3 4 5 6; do head -c $((24 * 1024 * 1024)) /dev/urandom > "$work/Muhasebe/defter-$i.raw"; done
printf 'Sözleşme\n' > "$work/Belgeler/sözleşme.txt"
win() { local p="C:$1"; printf '%s' "${p//\//\\}"; }

readonly running=0f3c2b1a9d8e4f7a8b6c5d4e3f2a1b0c
cat > "$data/jobs.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<BackupJobs>
  <Job><Id>$running</Id><Name>Muhasebe Arşivi</Name>
    <SourcePath>$(win "$work/Muhasebe")</SourcePath><TargetPath>$(win "$work/Hedef1")</TargetPath>
    <BandwidthLimitKBs>4000</BandwidthLimitKBs></Job>
  <Job><Id>1a2b3c4d5e6f708192a3b4c5d6e7f809</Id><Name>Müşteri Belgeleri</Name>
    <SourcePath>$(win "$work/Belgeler")</SourcePath><TargetPath>$(win "$work/Hedef2")</TargetPath>
    <ConflictMode>SkipExisting</ConflictMode><ScheduleMode>Daily</ScheduleMode><TimeOfDay>23:30</TimeOfDay></Job>
  <Job><Id>aaaabbbbccccddddeeeeffff00001111</Id><Name>NAS Fotoğraf Yedeği</Name>
    <SourcePath>$(win "$work/Fotoğraflar")</SourcePath><TargetPath>\\\\nas\\yedek\\foto</TargetPath>
    <ScheduleMode>Weekly</ScheduleMode><WeekDay>Sunday</WeekDay><TimeOfDay>02:00</TimeOfDay>
    <Enabled>false</Enabled><UseNetworkCredentials>true</UseNetworkCredentials></Job>
</BackupJobs>
XML
cat > "$data/status.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<BackupStatuses>
  <Status><JobId>1a2b3c4d5e6f708192a3b4c5d6e7f809</JobId><LastAttemptUtc>$(date -u -d '-3 hours' +%FT%TZ)</LastAttemptUtc>
    <LastSuccessUtc>$(date -u -d '-1 day' +%FT%TZ)</LastSuccessUtc><Result>Hatalı / kısmi</Result>
    <Copied>41</Copied><Skipped>1200</Skipped><Errors>2</Errors></Status>
</BackupStatuses>
XML

Xvfb $display -screen 0 1280x800x24 -nolisten tcp & pids+=($!)
sleep 1
# The Turkish letters of the password on keys of their own (F13 to F16),
# before any program reads the keymap, under the keysyms xdotool looks for
# (Unicode ones past Latin-1). Without them xdotool remaps a spare key for
# each such letter while it types, and a program that has not yet taken in
# the new map reads another letter: "Şifre hatalı." and no window behind it.
xmodmap -e 'keycode 191 = U015F U015E' -e 'keycode 192 = U011F U011E' \
  -e 'keycode 193 = U0131 U0130' -e 'keycode 194 = ccedilla Ccedilla' \
  -e 'keycode 195 = odiaeresis Odiaeresis' -e 'keycode 196 = udiaeresis Udiaeresis'
openbox & pids+=($!)
trayer --edge top --align right --widthtype pixel --width 60 --height 28 --tint 0xdddddd \
  --transparent true --alpha 0 & pids+=($!)
sleep 1

# Waits (at most 30 s) until a window with this title shows; fails otherwise.
wait_for() {
  timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" >/dev/null
}
# One window by its title, as it shows (PNG, 256 colours to stay small).
shot() {
  local title=$1 name=$2 id
  wait_for "$title"
  sleep 2  # drawn, and no longer moving into place
  id=$(xdotool search --onlyvisible --name "^$title\$" | tail -n 1)
  import -window "$id" "png8:$out/$name.png"
}
# Types the password into the password window, made the active window first.
type_password() {
  local id
  wait_for "Zeva Bilgisayar Yedekleme - Yetkili Girişi"
  sleep 1
  id=$(xdotool search --onlyvisible --name "^Zeva Bilgisayar Yedekleme - Yetkili Girişi\$" | tail -n 1)
  # Focus on the box of the window: a click into it (box at 20,96, 385 x 26).
  local x y
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
  xdotool mousemove $((x + 200)) $((y + 108)) click 1
  xdotool type --delay 30 "$password"
  xdotool key Return
  # Accepted: the window goes (a wrong password would leave it open).
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Zeva Bilgisayar Yedekleme - Yetkili Girişi\$" >/dev/null || return 0
    sleep 0.2
  done
  echo "the password was not accepted" >&2
  return 1
}

# A run of the first job in the background: live progress in the list.
printf '%s\n' "$password" |
  "$bin/PtyRun" --expect "Yönetici şifresi: " --stdin-password -- \
  "$bin/ZevaBilgisayarYedeklemeCLI" --run "$running" > "$work/run.log" 2>&1 & pids+=($!)

"$bin/ZevaBilgisayarYedeklemeTray" & pids+=($!)
"$bin/ZevaBilgisayarYedekleme" & pids+=($!)
shot "Zeva Bilgisayar Yedekleme - Yetkili Girişi" password-window
type_password
sleep 8  # the running job is a few files in
shot "Zeva Bilgisayar Yedekleme - Hyper-V Sürümü" main-window

# The editor of the second job: select its row, "Düzenle", the gate, the dialog.
main=$(xdotool search --onlyvisible --name "^Zeva Bilgisayar Yedekleme - Hyper-V Sürümü\$" | head -n 1)
X=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $4}')
Y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $4}')
# The second row, then "Düzenle" (header 94, bar margin 13, buttons 34 high).
xdotool mousemove $((X + 200)) $((Y + 94 + 64 + 38 + 43 + 20)) click 1
xdotool mousemove $((X + 183)) $((Y + 94 + 13 + 17)) click 1
type_password
shot "Yedekleme Görevini Düzenle" job-editor
xdotool key Escape

# The tray agent's menu: a right click on its icon in trayer.
sleep 1
xdotool mousemove 1266 14 click 3
sleep 1.5
import -window root -crop 420x260+860+0 "png8:$out/tray-menu.png"
xdotool key Escape
ls -l "$out"
