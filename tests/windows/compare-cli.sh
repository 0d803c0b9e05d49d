#!/usr/bin/env bash
# compare-cli.sh LINUX_CLI WINE_RUN WINDOWS_CLI MAKE_LOGS WORK
# Runs the Linux weather-fix-cli and weather-fix-cli.exe under wine on the same logs, each
# in a fresh copy of the folder, with the same arguments, and compares them byte for
# byte: standard output, the exit status, every file left in the folder, and standard
# error, where only the system's own reason for a failure may differ (the last line's
# words after the file's name: Linux and Windows word their errors differently).
# An empty LINUX_CLI skips (77): the build was configured without one.
set -uo pipefail
linux_cli=$1 wine_run=$2 windows_cli=$3 make_logs=$4 work=$5
. "$(dirname "$0")/cli-sides.sh"
prepare_logs

# One case a line: the arguments, separated by blanks.
cases=(
  "--version"
  "--help"
  ""
  "--bogus mixed.LOG"
  "mixed.LOG out.LOG"
  "mixed.LOG mixed.LOG"
  "--backup mixed.LOG mixed.LOG"
  "--backup elba.LOG a.LOG"
  "--dry-run mixed.LOG"
  "--dry-run --in-place mixed.LOG a.LOG short.LOG"
  "--list mixed.LOG"
  "--list texts.LOG"
  "--list big.LOG"
  "big.LOG big-out.LOG"
  "--in-place a.LOG b.LOG elba.LOG"
  "--in-place a.LOG b.LOG a.LOG"
  "--in-place a.LOG short.LOG missing.LOG b.LOG"
  "počasí.LOG opravené-počasí.LOG"
  "--in-place počasí.LOG"
  "short.LOG out.LOG"
  "empty.LOG out.LOG"
  "missing.LOG out.LOG"
  "--list short.LOG"
  "mixed.LOG missing-folder/out.LOG"
  # A name with a control character, quoted alike on both sides.
  "--in-place a.LOG "$'\x01'"ctrl.LOG"
)

failed=0

for line in "${cases[@]}"; do
  read -r -a args <<<"$line"
  for side in linux windows; do
    fresh_copy $side
    run_side $side "${args[@]}"
  done
  problems=()
  compare_sides reasonless
  if [ ${#problems[@]} -eq 0 ]; then
    echo "same: weather-fix-cli $line (exit $(cat "$work/linux.status"), $(wc -c <"$work/linux.out") bytes out)"
  else
    failed=1
    echo "DIFFERENT: weather-fix-cli $line: ${problems[*]}"
    diff <(od -c "$work/linux.out" | head -20) <(od -c "$work/windows.out" | head -20) | head -20
    diff "$work/linux.err" "$work/windows.err" | head -20
    diff -r "$work/linux" "$work/windows" | head -10
  fi
done
exit $failed
