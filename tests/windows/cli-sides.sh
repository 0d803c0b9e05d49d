# Sourced by the scripts that run the Linux weather-fix-cli and weather-fix-cli.exe side by
# side on the same logs: they set linux_cli, wine_run, windows_cli, make_logs and work.

# The logs of the tests' own encoder in $work/logs; without a Linux program there is
# nothing to compare with, and the script is skipped (77).
prepare_logs() {
  if [ -z "$linux_cli" ]; then
    echo "no Linux weather-fix-cli to compare with: configure with -DWEATHER_FIX_LINUX_CLI=PATH"
    exit 77
  fi
  rm -rf "$work" && mkdir -p "$work/logs" || exit 1
  "$wine_run" "$make_logs" "$work/logs" || { echo "cannot make the logs"; exit 1; }
}

# run_side SIDE ARGS...: the side's program (linux or windows) in a fresh copy of the logs,
# $work/SIDE; its output, errors and status beside it. Each run has an empty memory of
# repairs of its own, $work/SIDE.memory (never the user's): XDG_STATE_HOME on Linux,
# LOCALAPPDATA through WEATHER_FIX_WITH_MEMORY (with_memory.exe) under wine.
run_side() {
  local side=$1
  shift
  rm -rf "${work:?}/$side.memory" && mkdir -p "$work/$side.memory"
  if [ "$side" = linux ]; then
    (cd "$work/$side" && XDG_STATE_HOME="$work/$side.memory" "$linux_cli" "$@" \
      >"$work/$side.out" 2>"$work/$side.err")
  else
    local memory="Z:${work//\//\\}\\$side.memory"
    (cd "$work/$side" && "$wine_run" "${WEATHER_FIX_WITH_MEMORY:?}" "$memory" "Z:${windows_cli//\//\\}" "$@" \
      >"$work/$side.out" 2>"$work/$side.err")
  fi
  echo $? >"$work/$side.status"
}
fresh_copy() { rm -rf "${work:?}/$1" && cp -a "$work/logs" "$work/$1"; }

# compare_sides FILTER: what differs between the two sides' last runs, added to the array
# `problems`; standard error is compared through FILTER (a command given the file).
compare_sides() {
  cmp -s "$work/linux.out" "$work/windows.out" || problems+=("standard output differs")
  cmp -s "$work/linux.status" "$work/windows.status" ||
    problems+=("exit status $(cat "$work/linux.status") on Linux, $(cat "$work/windows.status") on Windows")
  diff -r "$work/linux" "$work/windows" >/dev/null || problems+=("the files left differ")
  cmp -s <("$1" "$work/linux.err") <("$1" "$work/windows.err") ||
    problems+=("standard error differs")
}

# reasonless [FILE]: standard error with the system's reason cut off the lines that give
# one (Linux and Windows word it apart): what follows "weather-fix-cli: NAME: " becomes
# "...", unless it is the program's own words (the message dialog's "caption: text" or a
# window's message, which a batch says of its log), which must be the same on both sides.
# A name that needed quoting ends in its closing quote.
reasonless() {
  sed -E -e "/^weather-fix-cli: .*\\.LOG~?'?: (Chyba|Výstraha|Otázka|Informace): /b" \
    -e "/^weather-fix-cli: .*\\.LOG~?'?: (Nelze|Nejsou) /b" \
    -e "s/^(weather-fix-cli: .*\\.LOG~?'?: ).*/\\1.../" "$@"
}
