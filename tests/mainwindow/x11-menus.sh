#!/bin/sh
# Drives the main window's menus with real pointer clicks and key presses on a real X server
# with a window manager: starts Xvfb and openbox on a free display, runs the menu test of
# mainwindow_tests there on the xcb platform, and stops both. Exits 77 (skipped) with the reason
# when Xvfb, openbox or xdotool is missing.
# Usage: x11-menus.sh MAINWINDOW_TESTS_BINARY
tests="$1"
for tool in Xvfb openbox xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
display=""
for n in $(seq 90 130); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    display=":$n"
    break
  fi
done
if [ -z "$display" ]; then
  echo "skipped: no free X display number"
  exit 77
fi
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
openbox_pid=""
cleanup() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT INT TERM
for i in $(seq 1 50); do
  DISPLAY="$display" xdotool getmouselocation >/dev/null 2>&1 && break
  sleep 0.1
done
if ! DISPLAY="$display" xdotool getmouselocation >/dev/null 2>&1; then
  echo "skipped: Xvfb did not start on $display"
  exit 77
fi
DISPLAY="$display" openbox >/dev/null 2>&1 &
openbox_pid=$!
sleep 1
DISPLAY="$display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  "$tests" --gtest_filter='TMainWindowTest.MenusOpenOnEveryRealClickOnAnXServer:TMainWindowTest.MenusOpenOnEveryClickAfterEscapeOrAChosenItem'
