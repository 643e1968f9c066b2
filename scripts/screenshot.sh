#!/usr/bin/env bash
# Starts the program under Xvfb with LANG=zh_CN.UTF-8 on a program folder and saves a PNG
# of the screen. With an account and password it signs in first (typed with xdotool).
#   scripts/screenshot.sh FOLDER OUT.png [ACCOUNT PASSWORD] [SECONDS]
# TKW_SCREEN=1024x600x24 gives a smaller screen than the 1280x800x24 it has otherwise.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
folder="$(cd "$1" && pwd)"; out="$2"; account="${3:-}"; password="${4:-}"; wait_s="${5:-3}"
BIN="${TKW_BUILD_DIR:-$ROOT/build}/bin/tkw"
disp=""
for n in $(seq 50 250); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then disp=":$n"; break; fi
done
[ -n "$disp" ] || { echo "no free display" >&2; exit 1; }
Xvfb "$disp" -screen 0 "${TKW_SCREEN:-1280x800x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
trap '[ -n "$app" ] && kill $app 2>/dev/null; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do DISPLAY="$disp" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$disp" LANG=zh_CN.UTF-8 TKW_HOME="$folder" "$BIN" &
app=$!
sleep "$wait_s"
if [ -n "$account" ]; then
  # No window manager runs: give the login window the focus by hand.
  win=$(DISPLAY="$disp" xdotool search --name "用户登录" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && DISPLAY="$disp" xdotool windowfocus "$win" 2>/dev/null || true
  DISPLAY="$disp" xdotool key ctrl+a
  DISPLAY="$disp" xdotool type --delay 30 "$account"
  DISPLAY="$disp" xdotool key Return
  DISPLAY="$disp" xdotool type --delay 30 "$password"
  DISPLAY="$disp" xdotool key Return
  sleep "$wait_s"
fi
DISPLAY="$disp" import -window root "$out"
echo "saved $out"
