#!/usr/bin/env bash
# The two Windows downloads as a user gets them: made by cpack from the Windows build tree,
# the zip listed, unpacked and read, and the installer run under wine the way a user runs
# it, silently: the installed program started from the install folder, the Start-menu
# entry, the uninstall entry and the "Open with" keys looked at, then the uninstaller run
# and every trace of the install looked for again. A second round leaves a file of the
# user's in the folder and finds .LOG used by another program: the uninstaller keeps the
# file, and the folder with it, and the other program's keys, and takes everything else.
# Between the two rounds, the installer and the uninstaller meet the installed programs
# running (the window, and the command line in the middle of its work): silent, each
# fails and changes nothing.
#   test_windows_package.sh BUILD_DIR WORK_DIR VERSION BITS PUBLISHER COPYRIGHT WINE_RUN
#     WINESERVER XVFB XDOTOOL MAKE_LOGS PYTHON CHECK_RESOURCES
# BITS is win64 or win32, the tree's kind; WINE_RUN runs a Windows program under wine,
# here in a (64-bit) prefix of this test's own, where the 32-bit setup installs the 64-bit
# programs; MAKE_LOGS is make_cli_logs.exe.
#
# Every wine program of the test sees one X server of the test's own: wine ties the
# prefix's desktop to the display of the first program that makes a window (the silent
# installer makes some too), and a window program started later on another display, or
# after that one has gone, gets no window at all. For the same reason the prefix is the
# test's own, and its wineserver is ended with the test.
set -euo pipefail
build=$1 work=$2 version=$3 bits=$4 publisher=$5 copyright=$6 wine_run=$7 wineserver=$8 xvfb=$9
xdotool=${10} make_logs=${11} python=${12} check_resources=${13}
export WEATHER_FIX_WINEPREFIX=$build/wineprefix-package
export LC_ALL=C.UTF-8
name=weather-fix-$version-$bits
title='Oprava počasí v logu'
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\weather-fix'
classes='HKCU\Software\Classes'
# The keys above ours, which the installer makes where there are none.
uninstalls_key=${key%\\*}
applications_key="$classes\\Applications"
application_key="$classes\\Applications\\weather-fix.exe"
progid=weather-fix.LOG
progid_key="$classes\\$progid"
log_key="$classes\\.LOG"
# What the zip's programs are, and what the setup installs here: 64-bit programs, also from
# the 32-bit setup.
if [ "$bits" = win32 ]; then zip_machine=x86; else zip_machine=amd64; fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# What each step costs, to the tenth of a second.
started=$(date +%s.%N)
lap=$started
timed() {
  local now
  now=$(date +%s.%N)
  awk -v step="$1" -v from="$lap" -v to="$now" 'BEGIN { printf "%-44s %5.1f s\n", step, to - from }'
  lap=$now
}
wine() { "$wine_run" "$@"; }
# A Windows path as the build machine sees it, and back.
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_path() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }
leading_bytes() { head -c "$2" "$1" | od -An -tx1 -v | tr -d ' \n'; }

# The X server, on a free display it names when it is ready (numbers above those the
# window tests take; a display taken meanwhile ends it at once); ended with the prefix's
# programs when the test ends, however it ends.
mkdir -p "$work"
display_file=$work/display
server= display=
for number in $(seq 170 230); do
  [ -e "/tmp/.X$number-lock" ] && continue
  rm -f "$display_file"
  "$xvfb" ":$number" -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$display_file" \
    >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 200); do
    [ -s "$display_file" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  if [ "$(head -n1 "$display_file" 2>/dev/null)" = "$number" ]; then
    display=$number
    break
  fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
done
if [ -z "$display" ]; then
  echo "FAIL: no free X display" >&2
  exit 1
fi
end_screen() {
  WINEPREFIX=$WEATHER_FIX_WINEPREFIX "$wineserver" -k 2>/dev/null || true
  kill "$server" 2>/dev/null || true
}
trap end_screen EXIT
export WEATHER_FIX_WINE_DISPLAY=:$display

# The packages, with cpack's own output shown only when it fails.
rm -rf "$work/packages" "$work/zip" "$work/wine.log" "$work/reg-failures"
mkdir -p "$work"
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack failed" >&2
  exit 1
fi
zip=$work/packages/$name.zip
setup=$work/packages/$name-setup.exe
for package in "$zip" "$setup"; do
  if [ ! -f "$package" ]; then
    echo "FAIL: cpack made no $(basename "$package"), only:" >&2
    ls "$work/packages" >&2
    exit 1
  fi
done
timed "cpack (zip and installer)"

# The zip: one folder named like it, holding the two programs, the read-me and the
# licences, nothing else.
texts="README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt"
expected_files=$(for file in $texts weather-fix-cli.exe weather-fix.exe; do echo "$name/$file"; done | sort)
listing=$(unzip -Z1 "$zip" | sort)
expected=$(printf '%s\n' "$name/" "$expected_files" | sort)
[ "$listing" = "$expected" ] || [ "$listing" = "$expected_files" ] ||
  fail "the zip holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected_files"
unzip -q "$zip" -d "$work/zip"
unpacked=$work/zip/$name
# The programs the setup installs here: the zip's, or the 64-bit ones the 32-bit setup
# carries (staged beside cpack's own files by nsis-package.cmake).
programs=$unpacked
if [ "$bits" = win32 ]; then
  programs=$(find "$work/packages/_CPack_Packages" -type d -name x64 | head -n1)
  [ -n "$programs" ] || { echo "FAIL: the 32-bit setup's 64-bit programs are not staged" >&2; exit 1; }
fi

# The read-me and the licences as Notepad reads them: UTF-8 with a byte-order mark, CRLF
# at every line's end; the read-me in both languages, with the version it came with; the
# licences naming the project's and each other part's.
for text_file in $texts; do
  file=$unpacked/$text_file
  [ -f "$file" ] || continue
  [ "$(leading_bytes "$file" 3)" = efbbbf ] || fail "$text_file starts without a UTF-8 byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 || fail "$text_file is not UTF-8"
  bare=$(tr -d '\r' <"$file" | wc -l)
  crlf=$(grep -c $'\r$' "$file" || true)
  [ "$crlf" -gt 0 ] && [ "$crlf" = "$bare" ] ||
    fail "$text_file: $crlf of $bare lines end in CRLF"
  [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "$text_file: last line unended"
done
for said in "LICENSE.txt:MIT License" "LICENSE.txt:the weather-fix authors" \
  "THIRD-PARTY-NOTICES.txt:xxHash" "THIRD-PARTY-NOTICES.txt:BSD 2-Clause License" \
  "THIRD-PARTY-NOTICES.txt:mingw-w64 runtime" "THIRD-PARTY-NOTICES.txt:winpthreads" \
  "THIRD-PARTY-NOTICES.txt:GCC Runtime Library Exception"; do
  grep -qF -- "${said#*:}" "$unpacked/${said%%:*}" || fail "${said%%:*} does not say \"${said#*:}\""
done
readme=$unpacked/README.txt
if [ -f "$readme" ]; then
  for text in "$title" "Česky" "English" "$version" "weather-fix-cli.exe" \
    "weather-fix-$version-win64-setup.exe" "weather-fix-$version-win32-setup.exe" \
    "Nastavení → Aplikace" "Programy a funkce" "Windows 7 SP1 to 11, 64-bit or 32-bit" \
    "_?=" "ZDROJ CIL" "--backup" "--dry-run" "--list"; do
    grep -qF -- "$text" "$readme" || fail "README.txt does not say \"$text\""
  done
fi

# The programs in the zip are those the build made, each carrying its version record,
# icon and manifest; the installer is a program of the same kind that asks for no
# elevation.
check() { "$python" "$check_resources" --machine "$1" --company "$publisher" "${@:2}"; }
check "$zip_machine" "$version" 16,32,48,256 \
  "$unpacked/weather-fix.exe" "$unpacked/weather-fix-cli.exe" || fail "the zip's programs' resources"
check "$zip_machine" --installer "$version" "$setup" || fail "the installer's own resources"
# The licence in each version record, as cmake/windows.cmake words it, to the year built.
[[ "$copyright" =~ ^©\ 2026(–20[0-9][0-9])?\ the\ weather-fix\ authors,\ MIT\ License$ ]] ||
  fail "the copyright reads '$copyright'"
legal_copyright() {
  "$python" -c '
import sys, pefile
for name in sys.argv[1:]:
    pe = pefile.PE(name)
    texts = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            texts.update(table.entries)
    print(texts.get(b"LegalCopyright", b"").decode("utf-8", "replace"))
' "$@"
}
while read -r said; do
  [ "$said" = "$copyright" ] || fail "a version record's LegalCopyright is '$said', not '$copyright'"
done < <(legal_copyright "$unpacked/weather-fix.exe" "$unpacked/weather-fix-cli.exe" "$setup")
out=$(wine "$unpacked/weather-fix-cli.exe" --version | tr -d '\r') || true
[ "$out" = "weather-fix-cli $version" ] || fail "the zip's weather-fix-cli.exe --version said '$out'"
timed "zip: contents, read-me, resources, --version"

# The installer's window as a user meets it: the name and the version in its title, and
# nothing after them. Ended through the process that owns the window, before anything is
# installed.
"$wine_run" "$setup" </dev/null >>"$work/wine.log" 2>&1 &
setup_program=$!
shown=
for _ in $(seq 600); do
  shown=$(DISPLAY=:$display "$xdotool" search --name '^Oprava po' 2>/dev/null | head -n1 || true)
  [ -n "$shown" ] && break
  kill -0 "$setup_program" 2>/dev/null || break
  sleep 0.05
done
if [ -n "$shown" ]; then
  caption=$(DISPLAY=:$display "$xdotool" getwindowname "$shown" 2>/dev/null || true)
  [ "$caption" = "$title $version" ] || fail "the installer's window is titled '$caption', not '$title $version'"
  owner=$(DISPLAY=:$display "$xdotool" getwindowpid "$shown" 2>/dev/null || true)
  [ -n "$owner" ] && kill "$owner" 2>/dev/null
else
  fail "the installer showed no window in 30 s"
fi
kill "$setup_program" 2>/dev/null || true
wait "$setup_program" 2>/dev/null || true
timed "installer: the window's title"

# Where a per-user install goes in this prefix, as the installer sees it.
local_appdata=$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r' || true)
appdata=$(wine cmd /c 'echo %APPDATA%' | tr -d '\r' || true)
install_win="$local_appdata\\Programs\\weather-fix"
install_dir=$(unix_path "$install_win")
shortcut=$(unix_path "$appdata\\Microsoft\\Windows\\Start Menu\\Programs")/$title.lnk
if [ -z "$local_appdata" ] || [ -z "$install_dir" ] || [ "$shortcut" = "/$title.lnk" ]; then
  echo "FAIL: wine names no per-user folders (LOCALAPPDATA '$local_appdata', APPDATA '$appdata')" >&2
  exit 1
fi
key_present() { wine reg query "$key" >/dev/null 2>&1; }
# What an earlier run cut short may have left.
rm -rf "$install_dir" "$shortcut"
for k in "$key" "$application_key" "$progid_key" "$log_key"; do
  wine reg delete "$k" /f >/dev/null 2>&1 || true
done
# The folder above ours, and below the keys above ours, when a run cut short left them
# empty: they would read as the system's own, which the uninstall must keep.
rmdir "$(dirname "$install_dir")" 2>/dev/null || true
timed "wine: per-user folders"

# The registry as reg export writes it (UTF-16 to UTF-8, no CRs), or nothing when the key
# is not there. A reg that fails for another reason is tried again, and still failing is a
# failure of its own, with what reg said: once, on a loaded machine, a key the install writes
# came back empty, which reads as a key not written, and reg's own words were thrown away.
# (Counted through a file: this runs in a command substitution's subshell.)
exported() {
  local status said
  for _ in 1 2 3; do
    rm -f "$work/key.reg"
    status=0
    said=$(wine reg export "$1" "$(windows_path "$work/key.reg")" /y 2>&1) || status=$?
    if [ $status -eq 0 ] && [ -s "$work/key.reg" ]; then
      iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r'
      return 0
    fi
    [ $status -eq 1 ] && grep -q 'Unable to find the specified registry key' <<<"$said" && return 0
    sleep 1
  done
  echo "FAIL: reg export $1 said $status three times: $(tr -d '\r' <<<"$said")" >&2
  echo "reg export $1" >>"$work/reg-failures"
}
reg_text() { sed 's/\\/\\\\/g; s/"/\\"/g' <<<"$1"; }
has_lines() {  # WHAT TEXT LINE...: every LINE is a line of TEXT
  local what=$1 text=$2 line
  shift 2
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$text" || fail "$what lacks $line"$'\n'"$text"
  done
}
# What the install may touch, as one text: the install folder's files with their sums, the
# Start-menu entry, and the keys.
state() {
  (cd "$install_dir" 2>/dev/null && find . -type f -print0 | sort -z | xargs -0r md5sum) || true
  [ -e "$shortcut" ] && md5sum <"$shortcut"
  for k in "$key" "$application_key" "$progid_key" "$log_key"; do exported "$k"; done
}

# The uninstaller copies itself to %TEMP%, starts the copy and ends at once; the copy does
# the work. Run as the read-me says to wait for it: a copy made beforehand, told the
# install folder with _?=, does the work itself, removing the installed uninstall.exe too.
uninstall() {
  local copy=$work/uninstall-copy.exe status=0
  cp "$install_dir/uninstall.exe" "$copy"
  wine "$(windows_path "$copy")" /S "_?=$install_win" </dev/null >>"$work/wine.log" 2>&1 || status=$?
  rm -f "$copy"
  return $status
}
# Setup and uninstall beside a window program that runs: silent, each must say 2 and
# change nothing. WHAT names the case, PROGRAM the weather-fix.exe to run.
beside_window() {
  local what=$1 program_win=$2 before after program status shown= owner stat
  before=$(state)
  "$wine_run" "$program_win" >>"$work/wine.log" 2>&1 &
  program=$!
  for _ in $(seq 600); do
    shown=$(DISPLAY=:$display "$xdotool" search --name '^Moskel LOG Editor Patch' 2>/dev/null || true)
    [ -n "$shown" ] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$shown" ]; then
    if kill -0 "$program" 2>/dev/null; then
      fail "running: $what showed no window in 30 s"
    else
      status=0
      wait "$program" || status=$?
      fail "running: $what ended with status $status, no window shown"
    fi
  else
    status=0
    wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || status=$?
    [ $status -eq 2 ] || fail "running: the silent install beside $what said $status, not 2"
    status=0
    uninstall || status=$?
    [ $status -eq 2 ] || fail "running: the silent uninstall beside $what said $status, not 2"
    after=$(state)
    [ "$after" = "$before" ] || fail "running: beside $what, the install changed:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
  fi
  # Ended through the process that owns its window: under wine's 32-bit loader, a 64-bit
  # program is a process of its own, started by one that waits for it (and wine's 32-bit
  # taskkill does not see it).
  owner=$(DISPLAY=:$display "$xdotool" getwindowpid "${shown%%$'\n'*}" 2>/dev/null || true)
  if [ -n "$owner" ]; then
    kill "$owner" 2>/dev/null || true
    for _ in $(seq 300); do
      stat=$(ps -o stat= -p "$owner" 2>/dev/null) || break
      [ "${stat#Z}" = "$stat" ] || break  # ended, not yet reaped
      sleep 0.1
    done
  fi
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  timed "running: $what, install, uninstall"
}

# The two rounds, and in between the programs running.
running_round() {
  local before after cli logs fifo status
  # The installed window program, whose file is in use; and the zip's, run from another
  # folder, which only its mutex shows.
  beside_window "the installed weather-fix.exe" "$install_win\\weather-fix.exe"
  beside_window "the zip's weather-fix.exe" "$(windows_path "$unpacked/weather-fix.exe")"

  before=$(state)
  # The command line held in the middle of its work: its preview of a large log written
  # into a pipe no one reads, which it fills and waits on. Its file is in use, although it
  # holds no mutex.
  logs=$work/logs
  rm -rf "$logs" && mkdir -p "$logs"
  wine "$make_logs" "$(windows_path "$logs")" >/dev/null 2>&1 || fail "running: make_cli_logs failed"
  # The pipe's reader is a process of its own that reads one byte and then holds the
  # pipe without reading: a descriptor of this shell would be inherited by every wine
  # program started meanwhile (the wineserver among them) and keep the pipe open after.
  fifo=$work/cli.fifo writing=$work/cli.writing
  rm -f "$fifo" "$writing" && mkfifo "$fifo"
  (read -r -N 1 _ && touch "$writing" && exec sleep 300) <"$fifo" &
  reader=$!
  "$wine_run" "$install_win\\weather-fix-cli.exe" --dry-run "$(windows_path "$logs/big.LOG")" \
    >"$fifo" 2>>"$work/wine.log" </dev/null &
  cli=$!
  for _ in $(seq 600); do
    [ -e "$writing" ] && break
    kill -0 "$reader" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -e "$writing" ]; then
    fail "running: weather-fix-cli.exe --dry-run wrote nothing in 60 s"
  else
    status=0
    wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || status=$?
    [ $status -eq 2 ] || fail "running: the silent install beside the command line at work said $status, not 2"
    status=0
    uninstall || status=$?
    [ $status -eq 2 ] || fail "running: the silent uninstall beside the command line at work said $status, not 2"
    after=$(state)
    [ "$after" = "$before" ] || fail "running: the command line at work, the install changed:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
  fi
  # The reader gone, the command line's next write fails and it ends.
  kill "$reader" 2>/dev/null || true
  wait "$reader" 2>/dev/null || true
  wait "$cli" 2>/dev/null || true
  rm -f "$fifo" "$writing"
  timed "running: command line, install, uninstall"
}

# The keys above ours, when a run cut short left them empty (the export's header and the
# key's own line, nothing else): they too would read as the system's own.
for k in "$uninstalls_key" "$applications_key"; do
  text=$(exported "$k")
  if [ -n "$text" ] && [ "$(grep -c . <<<"$text")" -le 2 ]; then
    wine reg delete "$k" /f >/dev/null 2>&1 || true
  fi
done

# What is above our keys and folder before the install: the uninstall leaves it so.
above() {
  exported "$uninstalls_key"
  exported "$applications_key"
  if [ -d "$(dirname "$install_dir")" ]; then echo "the folder $(dirname "$install_win")"; fi
}
above_before=$(above)

for round in plain with-user-file; do
  if [ "$round" = with-user-file ]; then
    # Another program's .LOG: the default program and a type of its own.
    wine reg add "$log_key" /ve /d other.LOG /f >/dev/null 2>&1
    wine reg add "$log_key\\OpenWithProgids" /v other.LOG /t REG_NONE /f >/dev/null 2>&1
    others=$(exported "$log_key")
  fi
  # Installed silently, as `setup.exe /S` from a script or a software-distribution tool.
  if ! wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1; then
    fail "$round: the silent install failed ($work/wine.log)"
    continue
  fi
  installed=$(ls -A "$install_dir" 2>/dev/null | sort | tr '\n' ' ' || true)
  [ "$installed" = "LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt uninstall.exe weather-fix-cli.exe weather-fix.exe " ] ||
    fail "$round: the install folder holds '$installed'"
  for file in $texts; do
    cmp -s "$unpacked/$file" "$install_dir/$file" || fail "$round: installed $file differs from the zip's"
  done
  for file in weather-fix.exe weather-fix-cli.exe; do
    cmp -s "$programs/$file" "$install_dir/$file" || fail "$round: installed $file differs from $programs/$file"
  done
  check amd64 "$version" 16,32,48,256 "$install_dir/weather-fix.exe" "$install_dir/weather-fix-cli.exe" ||
    fail "$round: the installed programs' resources"
  out=$(wine "$install_win\\weather-fix-cli.exe" --version | tr -d '\r') || true
  [ "$out" = "weather-fix-cli $version" ] ||
    fail "$round: the installed weather-fix-cli.exe --version said '$out'"

  # The Start-menu entry, under its Czech name, starting the window program.
  if [ -f "$shortcut" ]; then
    link_texts=$(strings -a "$shortcut"; strings -a -el "$shortcut")
    grep -qxiF "$install_win\weather-fix.exe" <<<"$link_texts" ||
      fail "$round: the Start-menu entry does not start $install_win\weather-fix.exe"
  else
    fail "$round: no Start-menu entry \"$title\""
  fi

  # The entry of Settings → Apps: the Czech name intact (a Unicode installer), the version,
  # and an uninstaller that is there.
  entry=$(exported "$key")
  if [ -n "$entry" ]; then
    has_lines "$round: the uninstall entry" "$entry" "\"DisplayName\"=\"$title\"" \
      "\"DisplayVersion\"=\"$version\"" "\"Publisher\"=\"$publisher\"" \
      "\"QuietUninstallString\"=\"$(reg_text "\"$install_win\\uninstall.exe\" /S")\""
    # No web address: the project has no page of its own yet.
    ! grep -q '^"URLInfoAbout"' <<<"$entry" || fail "$round: the uninstall entry links to a page: $entry"
    # Its size in KiB: what the folder holds, give or take the rounding.
    size=$(sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]*\)$/\1/p' <<<"$entry")
    bytes=$(cat "$install_dir"/* | wc -c)
    if [ -z "$size" ] || [ $((16#$size - bytes / 1024)) -lt -1 ] || [ $((16#$size - bytes / 1024)) -gt 1 ]; then
      fail "$round: EstimatedSize '${size}' (hex KiB) for $bytes bytes"
    fi
  else
    fail "$round: no uninstall entry $key"
  fi

  # "Open with": the program under Applications and our type among .LOG's, each opening
  # the installed program with the file; .LOG's default not taken.
  command="@=\"$(reg_text "\"$install_win\\weather-fix.exe\" \"%1\"")\""
  has_lines "$round: $application_key" "$(exported "$application_key")" \
    "\"FriendlyAppName\"=\"$title\"" "$command" '".LOG"=""'
  has_lines "$round: $progid_key" "$(exported "$progid_key")" "$command"
  logs_text=$(exported "$log_key")
  has_lines "$round: $log_key" "$logs_text" "\"$progid\"=hex(0):"
  if [ "$round" = plain ]; then
    ! grep -q '^@=' <<<"$logs_text" || fail "$round: the install gave .LOG a default"$'\n'"$logs_text"
  else
    has_lines "$round: $log_key" "$logs_text" '@="other.LOG"'
  fi
  timed "$round: silent install, checks"

  [ "$round" = plain ] && running_round

  [ "$round" = with-user-file ] && echo 'a log of the user' >"$install_dir/mine.LOG"
  uninstall || fail "$round: the silent uninstall failed ($work/wine.log)"
  [ ! -e "$shortcut" ] || fail "$round: the Start-menu entry is left"
  ! key_present || fail "$round: the uninstall entry is left"
  for k in "$application_key" "$progid_key"; do
    [ -z "$(exported "$k")" ] || fail "$round: $k is left"
  done
  if [ "$round" = plain ]; then
    [ -z "$(exported "$log_key")" ] || fail "$round: $log_key is left"$'\n'"$(exported "$log_key")"
  else
    [ "$(exported "$log_key")" = "$others" ] ||
      fail "$round: the other program's .LOG changed:"$'\n'"$(exported "$log_key")"$'\n'"instead of"$'\n'"$others"
    wine reg delete "$log_key" /f >/dev/null 2>&1 || true
  fi
  if [ "$round" = plain ]; then
    [ ! -e "$install_dir" ] || fail "$round: left in the install folder: $(ls -A "$install_dir" | tr '\n' ' ')"
    above_after=$(above)
    [ "$above_after" = "$above_before" ] ||
      fail "$round: above the install, before and after:"$'\n'"$(diff <(echo "$above_before") <(echo "$above_after"))"
  else
    left=$(ls -A "$install_dir" 2>/dev/null | tr '\n' ' ' || true)
    [ "$left" = "mine.LOG " ] || fail "$round: the install folder holds '$left', not just the user's file"
    rm -rf "$install_dir"
    rmdir "$(dirname "$install_dir")" 2>/dev/null || true
  fi
  timed "$round: silent uninstall, nothing left"
done

# The 32-bit setup on 32-bit Windows (a 32-bit prefix of its own): the 32-bit programs,
# those of the zip, and an uninstall that leaves nothing.
if [ "$bits" = win32 ]; then
  (
    failures=0
    export WEATHER_FIX_WINEPREFIX=$build/wineprefix-package32 WINEARCH=win32
    trap 'WINEPREFIX=$WEATHER_FIX_WINEPREFIX "$wineserver" -k 2>/dev/null || true' EXIT
    install32=$(unix_path "$install_win")
    [ -n "$install32" ] || { fail "32-bit Windows: wine names no install folder"; exit; }
    rm -rf "$install32"
    if ! wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1; then
      fail "32-bit Windows: the silent install failed ($work/wine.log)"
      exit
    fi
    for file in weather-fix.exe weather-fix-cli.exe; do
      cmp -s "$unpacked/$file" "$install32/$file" || fail "32-bit Windows: installed $file is not the zip's"
    done
    cp "$install32/uninstall.exe" "$work/uninstall-copy.exe"
    wine "$(windows_path "$work/uninstall-copy.exe")" /S "_?=$install_win" </dev/null \
      >>"$work/wine.log" 2>&1 || fail "32-bit Windows: the silent uninstall failed"
    rm -f "$work/uninstall-copy.exe"
    [ ! -e "$install32" ] || fail "32-bit Windows: left in the install folder: $(ls -A "$install32" | tr '\n' ' ')"
    exit $failures
  ) || failures=$((failures + $?))
  timed "32-bit Windows: install, uninstall"
fi

lap=$started
timed "all"
[ -e "$work/reg-failures" ] && failures=$((failures + $(wc -l <"$work/reg-failures")))
if [ $failures -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
