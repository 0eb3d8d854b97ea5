# Sourced by the screenshot scripts: installs the display tools, gives the
# script a logon session of its own and a temporary folder that goes, with
# every process put in `pids`, when the script ends.
#   screenshot_session <name> <package>...
# sets `work`; a failure leaves /tmp/<name>-failed.png.

screenshot_session() {
  local name=$1
  shift
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p"
  done

  # The window, the tray and the run meet in the folder of the logon session.
  # Without one (a container, a service) every process of the machine shares a
  # single folder, and a window already running elsewhere would take the
  # window's start as a request to come forward; a login uid gives this script
  # and everything it starts a session of its own.
  if [ "$(cat /proc/self/loginuid)" = 4294967295 ]; then echo 0 > /proc/self/loginuid; fi

  work=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
  pids=()
  trap screenshot_cleanup EXIT
  trap "import -window root /tmp/$name-failed.png 2>/dev/null; echo \"failed at line \$LINENO\" >&2" ERR
}

screenshot_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
