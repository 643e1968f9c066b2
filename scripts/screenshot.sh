#!/usr/bin/env bash
# Starts the program under Xvfb with LANG=zh_CN.UTF-8 on a program folder and saves a PNG
# of the screen. With an account and password it signs in first (typed with xdotool).
#   scripts/screenshot.sh FOLDER OUT.png [ACCOUNT PASSWORD] [SECONDS]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
folder="$(cd "$1" && pwd)"; out="$2"; account="${3:-}"; password="${4:-}"; wait_s="${5:-3}"
BIN="${TKW_BUILD_DIR:-$ROOT/build}/bin/tkw"
disp=":$(( 50 + RANDOM % 200 ))"
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY="$disp" LANG=zh_CN.UTF-8 TKW_HOME="$folder" "$BIN" &
app=$!
sleep "$wait_s"
if [ -n "$account" ]; then
  DISPLAY="$disp" xdotool search --sync --name "用户登录" windowfocus --sync 2>/dev/null || true
  DISPLAY="$disp" xdotool key ctrl+a type --delay 30 "$account"
  DISPLAY="$disp" xdotool key Return
  DISPLAY="$disp" xdotool type --delay 30 "$password"
  DISPLAY="$disp" xdotool key Return
  sleep "$wait_s"
fi
DISPLAY="$disp" import -window root "$out"
echo "saved $out"
