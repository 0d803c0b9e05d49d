#!/usr/bin/env bash
# interrupt-save.sh WINE_RUN TEST_PROGRAM WORK
# A save under wine ended from outside while its new file is written, as a user or the
# system ends it: Ctrl+C (SIGINT to the wine process, which wine hands to the program as
# CTRL_C_EVENT), SIGTERM and SIGKILL. Each time the folder must afterwards hold the old
# log alone, unchanged: the new file is deleted with the process's handles; and the
# status must not be 0, which says the work was done.
set -uo pipefail
wine_run=$1 program=$2 work=$3
failed=0
for signal in INT TERM KILL; do
  rm -rf "$work" && mkdir -p "$work" || exit 1
  printf 'the old log' >"$work/target.LOG"
  fifo=$work.fifo
  rm -f "$fifo" && mkfifo "$fifo"
  "$wine_run" "$program" --save-until-ended "$work/target.LOG" >"$fifo" 2>"$work.err" &
  saver=$!
  # The test program writes its standard output in text mode: "ready\r\n".
  if ! read -r -t 60 ready <"$fifo" || [ "${ready%$'\r'}" != ready ]; then
    echo "SIG$signal: the save did not start: $(cat "$work.err")"
    kill -KILL $saver 2>/dev/null
    failed=1
    continue
  fi
  entries=$(ls -A "$work" | wc -l)
  kill -"$signal" $saver
  wait $saver
  status=$?
  # The wineserver closes a killed process's handles a moment after it is gone.
  for _ in $(seq 50); do
    [ "$(ls -A "$work")" = target.LOG ] && break
    sleep 0.1
  done
  left=$(ls -A "$work" | tr '\n' ' ')
  if [ "$entries" -ne 2 ]; then
    echo "SIG$signal: the new file was not there while it was written ($entries entries)"
    failed=1
  elif [ "$status" -eq 0 ]; then
    echo "SIG$signal: the ended save said it succeeded (status 0)"
    failed=1
  elif [ "$left" != "target.LOG " ] || [ "$(cat "$work/target.LOG")" != "the old log" ]; then
    echo "SIG$signal: left behind: $left"
    failed=1
  else
    echo "SIG$signal: ended with status $status, the folder as it was"
  fi
  rm -f "$fifo"
done
exit $failed
