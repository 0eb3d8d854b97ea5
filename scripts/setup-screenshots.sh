#!/usr/bin/env bash
# Runs a test release's Setup to the end on an Xvfb display, as a user
# would (one wrong password, the right one, "Kurulumu Başlat", "Evet"), and
# takes the screenshots of its dialogs in docs/screenshots. The installation
# is real (the wizard builds the tree and the install step copies the
# programs, registers and starts the service) but goes into a throw-away
# root: ProgramFiles, ProgramData and ZEVA_SYSTEM_ROOT point into a
# temporary folder, which goes at the end with the service started there.
# A second run cancelled at the password shows the bootstrapper's error box.
# Run as root after making the test release:
#   bash bootstrap/make-setup.sh --test-release
#   bash scripts/setup-screenshots.sh [build/setup-test/Setup]
# The password typed is the test build's (never deploy that build).
set -Eeuo pipefail
cd "$(dirname "$0")/.."
setup=$(realpath "${1:-build/setup-test/Setup}")
out=docs/screenshots
readonly password='Test-Şifre-çğıİöşü 2.1.5'
readonly display=:95
mkdir -p "$out"

. scripts/screenshot-session.sh
screenshot_session zeva-setup-shot xvfb xauth openbox x11-utils x11-xserver-utils xdotool imagemagick

# The throw-away root, and a temporary folder with a blank in its name.
export ProgramFiles="$work/opt" ProgramData="$work/var/lib" ZEVA_SYSTEM_ROOT="$work/sistem"
# A desktop session's own runtime folder (Qt warns on standard error
# without one, and that warning would stand in the bootstrapper's box).
export DISPLAY=$display XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
setup_temp="$work/geçici klasör"  # Setup's TMPDIR, blank and all
mkdir -p "$ProgramFiles" "$ProgramData" "$ZEVA_SYSTEM_ROOT" "$setup_temp"
# The service the install started here, stopped before its folders go (it
# ends within 15 s of SIGTERM).
stop_service() {
  local pidfile="$ProgramData/ZevaBilgisayarYedekleme.pid" pid
  [ -s "$pidfile" ] || return 0
  pid=$(awk 'NR == 1 {print $1}' "$pidfile")  # "<pid> <state>"
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.2; done
}
trap 'stop_service; screenshot_cleanup' EXIT

Xvfb $display -screen 0 1280x800x24 -nolisten tcp & pids+=($!)
sleep 1
# The Turkish letters of the password on keys of their own (see gui-screenshots.sh).
xmodmap -e 'keycode 191 = U015F U015E' -e 'keycode 192 = U011F U011E' \
  -e 'keycode 193 = U0131 U0130' -e 'keycode 194 = ccedilla Ccedilla' \
  -e 'keycode 195 = odiaeresis Odiaeresis' -e 'keycode 196 = udiaeresis Udiaeresis'
openbox & pids+=($!)
sleep 1

# The id of the visible window with this title, waiting at most $2 seconds.
window() {
  local title=$1 limit=${2:-30} id
  for _ in $(seq $((limit * 5))); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n 1) || true
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  echo "no window \"$title\" within $limit s" >&2
  return 1
}
gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
shot() {
  local id
  id=$(window "$1" "${3:-30}")
  sleep 1.5  # drawn, and no longer moving into place
  import -window "$id" "png8:$out/$2.png"
}
# Enter on the window with this title (its default button).
press_enter() {
  local id
  id=$(window "$1")
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  sleep 0.3
  xdotool key Return
  gone "$1"
}
type_into_prompt() {
  local id x y
  id=$(window "Zeva Bilgisayar Yedekleme - Yetkili Girişi")
  sleep 1
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
  xdotool mousemove $((x + 220)) $((y + 72)) click 1  # the box at 24,58, 392 x 28
  sleep 0.3
  xdotool type --delay 30 "$1"
  sleep 0.3
}

TMPDIR="$setup_temp" "$setup" > "$work/setup.out" 2>&1 &
setup_pid=$!
pids+=("$setup_pid")

# A wrong password first: the retry box.
type_into_prompt "yanlış şifre"
shot "Zeva Bilgisayar Yedekleme - Yetkili Girişi" setup-password
xdotool key Return
shot "Yetkisiz giriş" setup-wrong-password
press_enter "Yetkisiz giriş"
type_into_prompt "$password"
xdotool key Return

shot "Zeva Bilgisayar Yedekleme - Hyper-V Sürümü 2.1.5" setup-welcome
press_enter "Zeva Bilgisayar Yedekleme - Hyper-V Sürümü 2.1.5"
shot "Zeva Bilgisayar Yedekleme - Güncelleme Onayı" setup-confirm
press_enter "Zeva Bilgisayar Yedekleme - Güncelleme Onayı"

# The build compiles the tree: the busy window with the latest line.
window "Zeva Bilgisayar Yedekleme - Kurulum" 60 >/dev/null
sleep 8
shot "Zeva Bilgisayar Yedekleme - Kurulum" setup-busy
shot "Zeva Bilgisayar" setup-success 3600
press_enter "Zeva Bilgisayar"
setup_code=0
wait "$setup_pid" || setup_code=$?
echo "Setup çıkış kodu: $setup_code"
log="$ProgramData/ZevaBilgisayarSetup/HyperV_Install.log"
grep -E "Kurulum sihirbazı başladı|ön kontrolü|başlıyor|KURULUM" "$log" || true
ls -l "$ProgramFiles/ZevaBilgisayarYedekleme" "$ProgramFiles/ZevaBilgisayarYedekleme/HyperV"
[ "$setup_code" = 0 ] || { cat "$work/setup.out"; exit 1; }
if compgen -G "$setup_temp/ZevaHyperV_Setup_*" >/dev/null; then
  echo "Setup's temporary folder stayed" >&2
  exit 1
fi

# A second run cancelled at the password: the wizard ends with 5 and the
# bootstrapper shows its box.
TMPDIR="$setup_temp" "$setup" > "$work/setup2.out" 2>&1 &
setup_pid=$!
pids+=("$setup_pid")
prompt=$(window "Zeva Bilgisayar Yedekleme - Yetkili Girişi")
sleep 0.5
xdotool windowactivate --sync "$prompt" 2>/dev/null || true
sleep 0.3
xdotool key Escape
shot "Zeva Bilgisayar Yedekleme - Kurulum Hatası" setup-bootstrap-error
press_enter "Zeva Bilgisayar Yedekleme - Kurulum Hatası"
setup_code=0
wait "$setup_pid" || setup_code=$?
echo "İkinci Setup çıkış kodu (iptal): $setup_code"
ls -l "$out"/setup-*.png
