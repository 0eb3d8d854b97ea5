# Sourced by the scripts that need a private Samba server (the share
# benchmark, the crash test): smbd from the machine with all of its state in
# one folder, listening on 127.0.0.1:445 only, with one writable guest share.

# write_guest_smbd ROOT SHARE_NAME SHARE_PATH: makes ROOT's state folders and
# the share folder (0777, the guest writes there) and ROOT/smb.conf.
write_guest_smbd() {
  local root=$1 name=$2 path=$3
  mkdir -p "$root"/{private,lock,state,cache,pid,ncalrpc} "$path"
  chmod 0777 "$path"
  cat >"$root/smb.conf" <<CONF
[global]
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  server min protocol = SMB2
  private dir = $root/private
  lock directory = $root/lock
  state directory = $root/state
  cache directory = $root/cache
  pid directory = $root/pid
  ncalrpc dir = $root/ncalrpc
  log file = $root/smbd.log
  log level = 0
  passdb backend = tdbsam:$root/private/passdb.tdb
  map to guest = bad user
  guest account = nobody
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
[$name]
  path = $path
  read only = no
  guest ok = yes
  directory mask = 0777
  create mask = 0666
CONF
}

smbd_port_open() { (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null; }

# start_guest_smbd ROOT: starts smbd on ROOT/smb.conf in a session of its own
# (its process group is its pid, for the caller's clean-up) and sets
# GUEST_SMBD_PID; returns once port 445 answers, 1 when smbd ended or did not
# answer within 30 seconds.
start_guest_smbd() {
  local root=$1
  setsid smbd --foreground --no-process-group --configfile="$root/smb.conf" &
  GUEST_SMBD_PID=$!
  local tries
  for tries in $(seq 1 600); do
    smbd_port_open && return 0
    kill -0 "$GUEST_SMBD_PID" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
