#!/usr/bin/env bash
# repairs-at-once.sh LINUX_CLI WINE_RUN WINDOWS_CLI MAKE_LOGS HOLDER WORK
# weather-fix-cli.exe while another repair holds a log, beside the Linux weather-fix-cli
# in the same place: each side's log is held by a program that opens it as that side's
# repair does (HOLDER --hold-as-repair under wine; a flock on Linux), and stays held until
# the case is done. The second repair must fail at once with the same messages, reason
# line and exit status as on Linux (a read failure for the log it reads, a write failure
# for the log it would replace), and leave the same files; once the holder has let go,
# the same repair succeeds. An empty LINUX_CLI skips (77).
set -uo pipefail
linux_cli=$1 wine_run=$2 windows_cli=$3 make_logs=$4 holder=$5 work=$6
. "$(dirname "$0")/cli-sides.sh"
prepare_logs

# One case a line: the log held, the status expected, then the arguments.
cases=(
  "a.LOG 2 a.LOG out.LOG"
  "a.LOG 2 --in-place a.LOG"
  "a.LOG 3 b.LOG a.LOG"
  "a.LOG 3 --backup b.LOG a.LOG"
  "a.LOG 2 --dry-run a.LOG"
  "a.LOG 2 --list a.LOG"
  "a.LOG 2 --in-place b.LOG a.LOG elba.LOG"
)
reason="the log is being repaired by another program"

failed=0
held_run() {  # held_run SIDE HELD ARGS...: run_side while HELD is held
  local side=$1 held=$2
  shift 2
  fresh_copy "$side"
  if [ "$side" = linux ]; then
    coproc HOLD { python3 -c 'import fcntl, sys
f = open(sys.argv[1], "rb")
fcntl.flock(f, fcntl.LOCK_EX)
print("ready", flush=True)
sys.stdin.read()' "$work/$side/$held"; }
  else
    coproc HOLD { "$wine_run" "$holder" --hold-as-repair "$work/$side/$held"; }
  fi
  local ready=""
  read -r -t 60 ready <&"${HOLD[0]}"
  if [ "${ready%$'\r'}" != ready ]; then
    echo "the $side holder did not get hold of $held: $ready"
    exec {HOLD[1]}>&-
    wait
    return 1
  fi
  run_side "$side" "$@"
  exec {HOLD[1]}>&-
  wait
}

for line in "${cases[@]}"; do
  read -r held expected args_line <<<"$line"
  read -r -a args <<<"$args_line"
  held_run linux "$held" "${args[@]}" || { failed=1; continue; }
  held_run windows "$held" "${args[@]}" || { failed=1; continue; }
  problems=()
  [ "$(cat "$work/windows.status")" = "$expected" ] ||
    problems+=("exit status $(cat "$work/windows.status"), not $expected")
  grep -qxF "weather-fix-cli: $held: $reason" "$work/windows.err" ||
    problems+=("no reason line \"weather-fix-cli: $held: $reason\"")
  compare_sides cat
  if [ ${#problems[@]} -eq 0 ]; then
    echo "same, $held held: weather-fix-cli $args_line (exit $expected)"
  else
    failed=1
    echo "WRONG, $held held: weather-fix-cli $args_line: ${problems[*]}"
    diff "$work/linux.err" "$work/windows.err" | head -20
    diff -r "$work/linux" "$work/windows" | head -10
  fi
done

# Let go, the log is free: the same repair now succeeds.
rm -rf "$work/free" && cp -a "$work/logs" "$work/free"
if (cd "$work/free" && "$wine_run" "$windows_cli" a.LOG out.LOG >/dev/null 2>"$work/free.err"); then
  echo "free again: weather-fix-cli a.LOG out.LOG (exit 0)"
else
  failed=1
  echo "WRONG: the log is still held after the holder ended: $(cat "$work/free.err")"
fi
exit $failed
