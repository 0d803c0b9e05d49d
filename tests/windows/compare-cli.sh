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
if [ -z "$linux_cli" ]; then
  echo "no Linux weather-fix-cli to compare with: configure with -DWEATHER_FIX_LINUX_CLI=PATH"
  exit 77
fi

rm -rf "$work" && mkdir -p "$work/logs" || exit 1
"$wine_run" "$make_logs" "$work/logs" || { echo "cannot make the logs"; exit 1; }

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
  "počasí.LOG opravené-počasí.LOG"
  "--in-place počasí.LOG"
  "short.LOG out.LOG"
  "empty.LOG out.LOG"
  "missing.LOG out.LOG"
  "--list short.LOG"
  "mixed.LOG missing-folder/out.LOG"
)

failed=0
run() {  # run SIDE ARGS...: the side's program in $work/SIDE, its output beside it
  local side=$1
  shift
  rm -rf "${work:?}/$side" && cp -a "$work/logs" "$work/$side"
  if [ "$side" = linux ]; then
    (cd "$work/$side" && "$linux_cli" "$@" >"$work/$side.out" 2>"$work/$side.err")
  else
    (cd "$work/$side" && "$wine_run" "$windows_cli" "$@" >"$work/$side.out" 2>"$work/$side.err")
  fi
  echo $? >"$work/$side.status"
}
# Standard error with the system's reason cut off the lines that give one.
reasonless() {
  sed -E 's/^(weather-fix-cli: .*\.LOG~?: ).*/\1.../' "$1"
}

for line in "${cases[@]}"; do
  read -r -a args <<<"$line"
  run linux "${args[@]}"
  run windows "${args[@]}"
  problems=()
  cmp -s "$work/linux.out" "$work/windows.out" || problems+=("standard output differs")
  cmp -s "$work/linux.status" "$work/windows.status" ||
    problems+=("exit status $(cat "$work/linux.status") on Linux, $(cat "$work/windows.status") on Windows")
  diff -r "$work/linux" "$work/windows" >/dev/null || problems+=("the files left differ")
  cmp -s <(reasonless "$work/linux.err") <(reasonless "$work/windows.err") ||
    problems+=("standard error differs")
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
