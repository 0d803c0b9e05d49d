#!/usr/bin/env bash
# console-output.sh LINUX_CLI WINE_RUN WINDOWS_CLI MAKE_LOGS WORK
# weather-fix-cli.exe's standard output and standard error where a Windows user meets them,
# beside the Linux weather-fix-cli on the same logs:
#  - in a console: wine makes a console of a terminal, so the program runs in a
#    pseudo-terminal (script) and what the terminal gets is what a console shows. It must
#    be the Linux program's text, standard error in its place among the lines: every Czech
#    letter and the arrow as themselves, though the console's code page is 437 here;
#  - into a pipe: the Linux program's bytes, in the same order when both streams share it;
#  - into NUL: buffered, no more writes than the Linux program's stdio makes (counted by
#    strace on the /dev/null that wine gives for NUL), every byte of the output in them;
#  - into a full disk (/dev/full): exit status 4 and "nelze zapsat vystup", as on Linux;
#  - into a pipe whose reader takes one line and goes (| head -1): exit status 4 and not a
#    word, as on Linux.
# An empty LINUX_CLI skips (77).
set -uo pipefail
linux_cli=$1 wine_run=$2 windows_cli=$3 make_logs=$4 work=$5
. "$(dirname "$0")/cli-sides.sh"
prepare_logs
# Every run with an empty memory of repairs of its own, never the user's or the prefix's
# profile: a log that another test repaired would be refused here (exit 6).
mkdir -p "$work/linux.memory" "$work/windows.memory"
export XDG_STATE_HOME="$work/linux.memory"
windows_program=("$wine_run" "${WEATHER_FIX_WITH_MEMORY:?}" "Z:${work//\//\\}\\windows.memory"
  "Z:${windows_cli//\//\\}")

failed=0
fail() { failed=1; echo "FAILED: $*"; }

# What a console shows, as text: the terminal's control sequences gone (a cursor step
# forward stands for the blanks it skips), and no blank at all, since the console expands
# tabs and wraps long lines by its own width. What is left is every other character in
# its order.
console_text() {
  perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\e\][^\a]*\a//g' |
    reasonless | tr -d ' \t\r\n'
}
plain_text() { reasonless | tr -d ' \t\r\n'; }

# In a console, both streams on it. One case a line: the arguments, then a text the
# console must show (the Czech letters and the arrow spelt out, so that a case cannot
# pass on an empty screen).
console_cases=(
  "--dry-run mixed.LOG|oblačno → mlhavo"
  "--dry-run --in-place mixed.LOG a.LOG short.LOG|Chyba při čtení dat"
  "--list texts.LOG|mořská voda"
  "--list czech.LOG|čára šum říční žuvák útěk"
  "počasí.LOG missing-folder/opravené-počasí.LOG|opravené-počasí.LOG"
  "short.LOG out.LOG|Chyba: Chyba při čtení dat"
)
for line in "${console_cases[@]}"; do
  args_text=${line%%|*} shown=${line#*|}
  read -r -a args <<<"$args_text"
  fresh_copy linux
  (cd "$work/linux" && "$linux_cli" "${args[@]}" >"$work/linux.both" 2>&1)
  linux_status=$?
  fresh_copy windows
  quoted=$(printf ' %q' "${windows_program[@]}" "${args[@]}")
  # A terminal wider than the longest line (a listing's line of Czech texts is 877
  # characters): wine's console redraws the rows of a wrapped line with cursor moves that
  # the text here does not follow. script's status is the program's.
  (cd "$work/windows" &&
    SHELL=/bin/bash script -qec "stty cols 1000 rows 100; exec$quoted" /dev/null \
      </dev/null >"$work/console.raw")
  windows_status=$?
  [ "$windows_status" = "$linux_status" ] ||
    fail "console: weather-fix-cli $args_text: exit $windows_status, on Linux $linux_status"
  if ! cmp -s <(console_text <"$work/console.raw") <(plain_text <"$work/linux.both"); then
    fail "console: weather-fix-cli $args_text: not the Linux program's text"
    diff <(console_text <"$work/console.raw" | fold -w 100) \
      <(plain_text <"$work/linux.both" | fold -w 100) | head -10
  elif ! grep -qF "$(tr -d ' ' <<<"$shown")" <(console_text <"$work/console.raw"); then
    fail "console: weather-fix-cli $args_text: \"$shown\" not shown"
  else
    echo "console: weather-fix-cli $args_text (exit $windows_status): the Linux text"
  fi
done

# Into one pipe, both streams: the Linux bytes in the Linux order.
pipe_cases=(
  "--list texts.LOG"
  "--dry-run --in-place mixed.LOG a.LOG short.LOG"
  "mixed.LOG missing-folder/out.LOG"
)
for line in "${pipe_cases[@]}"; do
  read -r -a args <<<"$line"
  fresh_copy linux
  (cd "$work/linux" && "$linux_cli" "${args[@]}" 2>&1 | cat >"$work/linux.pipe")
  fresh_copy windows
  (cd "$work/windows" && "${windows_program[@]}" "${args[@]}" 2>&1 | cat >"$work/windows.pipe")
  if cmp -s <(reasonless <"$work/linux.pipe") <(reasonless <"$work/windows.pipe"); then
    echo "pipe: weather-fix-cli $line: the Linux bytes ($(wc -c <"$work/windows.pipe"))"
  else
    fail "pipe: weather-fix-cli $line: not the Linux bytes"
    diff "$work/linux.pipe" "$work/windows.pipe" | head -10
  fi
done

# Into NUL: how many writes reach /dev/null, and how many bytes, from the program's own
# process: the first that strace sees start weather-fix-cli (with_memory.exe, which starts
# it under wine, is a process of its own), as wine-run ends by becoming wine and the
# program. Wine's services, which a new server
# would start, may write there too.
"$wine_run" "$windows_cli" --version >/dev/null 2>&1
if ! strace -o /dev/null true 2>/dev/null; then
  fail "strace cannot trace here"
fi
writes_to_null() {  # writes_to_null TRACE: the count and the bytes of the program's writes
  awk '!ours && /execve\(/ && /weather-fix-cli/ && !/with_memory/ && !/ENOENT/ { ours = $1 }
    $1 == ours && $2 ~ /^write\([0-9]+<\/dev\/null>/ { n++; bytes += $NF }
    END { print n + 0, bytes + 0 }' "$1"
}
for line in "--dry-run big.LOG" "--list big.LOG"; do
  read -r -a args <<<"$line"
  fresh_copy linux
  (cd "$work/linux" && "$linux_cli" "${args[@]}" >"$work/linux.out")
  (cd "$work/linux" && strace -f -y -s 4096 -e trace=write,execve -o "$work/linux.trace" \
    "$linux_cli" "${args[@]}" >/dev/null)
  fresh_copy windows
  (cd "$work/windows" && strace -f -y -s 4096 -e trace=write,execve -o "$work/windows.trace" \
    "${windows_program[@]}" "${args[@]}" >/dev/null)
  read -r linux_writes linux_bytes < <(writes_to_null "$work/linux.trace")
  read -r windows_writes windows_bytes < <(writes_to_null "$work/windows.trace")
  size=$(wc -c <"$work/linux.out")
  if [ "$linux_bytes" != "$size" ]; then
    fail "NUL: weather-fix-cli $line: the count sees $linux_bytes of Linux's $size bytes"
  elif [ "$windows_bytes" != "$size" ]; then
    fail "NUL: weather-fix-cli $line: $windows_bytes bytes reached NUL, not $size"
  elif [ "$windows_writes" -gt "$linux_writes" ]; then
    fail "NUL: weather-fix-cli $line: $windows_writes writes, Linux $linux_writes"
  else
    echo "NUL: weather-fix-cli $line: $windows_writes writes for $size bytes (Linux $linux_writes)"
  fi
done

# Into a full disk: the output cannot be written, and the program says so.
for line in "--list mixed.LOG" "--list big.LOG" "--dry-run big.LOG"; do
  read -r -a args <<<"$line"
  for side in linux windows; do
    fresh_copy $side
    if [ $side = linux ]; then
      (cd "$work/$side" && "$linux_cli" "${args[@]}" >/dev/full 2>"$work/$side.err")
    else
      (cd "$work/$side" && "${windows_program[@]}" "${args[@]}" >/dev/full 2>"$work/$side.err")
    fi
    echo $? >"$work/$side.status"
  done
  if [ "$(cat "$work/windows.status")" != 4 ] ||
     ! cmp -s "$work/linux.err" "$work/windows.err" ||
     ! cmp -s "$work/linux.status" "$work/windows.status"; then
    fail "full disk: weather-fix-cli $line: exit $(cat "$work/windows.status"), Linux $(cat "$work/linux.status")"
    diff "$work/linux.err" "$work/windows.err" | head -5
  else
    echo "full disk: weather-fix-cli $line: exit 4, $(cat "$work/windows.err")"
  fi
done
# Into a reader that takes one line and goes: the listing, megabytes more than a pipe
# holds, meets the closed pipe whatever the timing; it ends quietly with exit status 4.
for line in "--list big.LOG"; do
  read -r -a args <<<"$line"
  for side in linux windows; do
    fresh_copy $side
    if [ $side = linux ]; then
      (cd "$work/$side" && "$linux_cli" "${args[@]}" 2>"$work/$side.err" | head -1 >/dev/null
       echo "${PIPESTATUS[0]}" >"$work/$side.status")
    else
      (cd "$work/$side" && "${windows_program[@]}" "${args[@]}" 2>"$work/$side.err" | head -1 >/dev/null
       echo "${PIPESTATUS[0]}" >"$work/$side.status")
    fi
  done
  if [ "$(cat "$work/windows.status")" != 4 ] || [ -s "$work/windows.err" ] ||
     ! cmp -s "$work/linux.err" "$work/windows.err" ||
     ! cmp -s "$work/linux.status" "$work/windows.status"; then
    fail "reader gone: weather-fix-cli $line: exit $(cat "$work/windows.status"), Linux $(cat "$work/linux.status")"
    diff "$work/linux.err" "$work/windows.err" | head -5
  else
    echo "reader gone: weather-fix-cli $line: exit 4, nothing said"
  fi
done
exit $failed
