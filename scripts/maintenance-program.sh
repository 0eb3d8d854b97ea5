# Sourced by the command files: finds the maintenance program ZevaBakim for
# the product tree in $ZEVA_TREE and sets $ZEVA_BAKIM, or prints why not and
# returns 1. The release's own program (prebuilt/) comes first; in a
# development tree the one of build/release, built when that build is
# configured (with the deployment's password verifier). The test build is
# never used: it carries the tests' password.
#
# zeva_pause: waits for Enter only when standard input is a terminal.

zeva_pause() {
  if [ -t 0 ]; then
    printf 'Devam etmek icin Enter tusuna basin...'
    read -r _ || true
  fi
}

zeva_find_maintenance_program() {
  if [ -x "$ZEVA_TREE/prebuilt/ZevaBakim" ]; then
    ZEVA_BAKIM="$ZEVA_TREE/prebuilt/ZevaBakim"
    return 0
  fi
  if [ -f "$ZEVA_TREE/build/release/CMakeCache.txt" ] && command -v cmake >/dev/null 2>&1; then
    if cmake --build "$ZEVA_TREE/build/release" --target ZevaBakim >&2; then
      ZEVA_BAKIM="$ZEVA_TREE/build/release/bin/ZevaBakim"
      return 0
    fi
  fi
  echo "Bakim programi (ZevaBakim) bulunamadi: prebuilt/ZevaBakim yok ve build/release yapilandirilmamis." >&2
  echo "Gelistirme agacinda once: cmake --preset release -DZEVA_ADMIN_VERIFIER=<dogrulayici>" >&2
  return 1
}
