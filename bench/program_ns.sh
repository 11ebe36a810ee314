# Sourced by the benchmarks that run the real program in a network
# namespace of their own (needs root). The caller sets src (the source tree)
# and bin (the build tree) first, and may redefine wk_cleanup_extra for what
# it starts itself.
#   wk_begin NAME          the namespace NAME-PID with the veth pair
#                          wkv0/wkv1 up, a default route through wkv0 (the
#                          program serves only while it is online), and
#                          the program folder $dir, both gone on exit
#   wk_addr DEV ADDR/LEN.. addresses of the namespace
#   in_ns CMD...           CMD inside the namespace
#   wk_folder USER PASS    the program, WWW, WAP, Konwerter, the account,
#                          LAN mode with the web server on port 8080
#   wk_set KEY NAME=tV..   settings under KEY, t: b bool, i int
#   wk_camera1 [NAME=tV..] camera 1 on, 640x480 at 25 fps, sharing pictures
#   wk_start               the program in the namespace ($prog)
#   wk_wait MSG TRIES STEP CMD...  until CMD succeeds, or MSG and the
#                          program's output and exit 1
[ "$(id -u)" = 0 ] || { echo "needs root (network namespace)"; exit 1; }

wk_cleanup_extra() { :; }
wk_cleanup() {
  wk_cleanup_extra
  [ -n "${prog:-}" ] && kill "$prog" 2>/dev/null && wait "$prog" 2>/dev/null || true
  [ -n "${ns:-}" ] && ip netns del "$ns" 2>/dev/null || true
  [ -n "${dir:-}" ] && rm -rf "$dir"
}

wk_begin() {
  ns=$1-$$
  dir=$(mktemp -d "/tmp/$1-XXXXXX")
  trap wk_cleanup EXIT
  trap 'exit 1' INT TERM
  ip netns add "$ns"
  ip -n "$ns" link add wkv0 type veth peer name wkv1
  ip -n "$ns" link set lo up; ip -n "$ns" link set wkv0 up; ip -n "$ns" link set wkv1 up
  ip -n "$ns" route add default dev wkv0
}

wk_addr() {
  wk_dev=$1; shift
  for a in "$@"; do ip -n "$ns" addr add "$a" dev "$wk_dev"; done
}

in_ns() { ip netns exec "$ns" "$@"; }

wk_reg() { "$bin/tools/wyrlakamera-reg/wyrlakamera-reg" --file "$dir/Rejestr.wk" "$@"; }

wk_set() {
  wk_key=$1; shift
  for v in "$@"; do
    case ${v#*=} in b*) t=--bool ;; *) t=--int ;; esac
    w=${v#*=}
    wk_reg set "$wk_key" "${v%=*}" $t "${w#?}"
  done
}

wk_folder() {
  mkdir -p "$dir/Konwerter" "$dir/novideo"
  cp "$bin/app/wyrlakamera" "$dir/"
  cp "$bin/tools/wbmpconv/wbmpconv.exe" "$dir/Konwerter/"
  cp -r "$src/resources/WWW" "$src/resources/WAP" "$dir/"
  printf '%s\n%s\n' "$1" "$2" | wk_reg provision --stdin >/dev/null
  wk_set '\Software\Wyrla Kamera\' "Mode Comm=i0" "Connect Mode=i1" "P2P_Lokal_Port=i8080"
  : > "$dir/Run.wk"
}

wk_camera1() {
  wk_set '\Software\Wyrla Kamera\Kamera 1\' Active=b1 Device=i0 Format=i4 "System Fps=i25" \
    WWW-zezw=b1 "$@"
}

wk_start() {
  (cd "$dir" && exec ip netns exec "$ns" env QT_QPA_PLATFORM=offscreen WK_SYNTH_CAMERAS=1 \
     WK_V4L2_DIR="$dir/novideo" WK_SETTINGS_FILE="$dir/Rejestr.wk" XDG_RUNTIME_DIR="$dir" \
     WK_AUDIO_DEVICE=none ./wyrlakamera > "$dir/program-output.txt" 2>&1) &
  prog=$!
}

wk_wait() {
  wk_msg=$1 wk_tries=$2 wk_step=$3; shift 3
  wk_i=0
  until "$@"; do
    wk_i=$((wk_i + 1))
    [ $wk_i -lt "$wk_tries" ] || { echo "$wk_msg"; cat "$dir/program-output.txt"; exit 1; }
    sleep "$wk_step"
  done
}
