#!/usr/bin/env bash
# The two Windows downloads as a user gets them: made by cpack from the Windows build tree,
# the zip listed, unpacked and read, and the installer run under wine the way a user runs
# it, silently: the installed program started from the install folder, the Start-menu
# entry and the uninstall entry looked at, then the uninstaller run and every trace of the
# install looked for again. A second round leaves a file of the user's in the folder: the
# uninstaller keeps it, and the folder with it, and takes everything else.
#   test_windows_package.sh BUILD_DIR WORK_DIR VERSION WINE_RUN PYTHON CHECK_RESOURCES
# WINE_RUN runs a Windows program under wine in the build tree's prefix.
set -euo pipefail
build=$1 work=$2 version=$3 wine_run=$4 python=$5 check_resources=$6
export LC_ALL=C.UTF-8
name=weather-fix-$version-win64
title='Oprava počasí v logu'
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\weather-fix'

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

# The packages, with cpack's own output shown only when it fails.
rm -rf "$work/packages" "$work/zip" "$work/wine.log"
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

# The zip: one folder named like it, holding the two programs and the read-me, nothing else.
listing=$(unzip -Z1 "$zip" | sort)
expected=$(printf '%s\n' "$name/" "$name/README.txt" "$name/weather-fix-cli.exe" \
  "$name/weather-fix.exe" | sort)
expected_files=$(printf '%s\n' "$name/README.txt" "$name/weather-fix-cli.exe" \
  "$name/weather-fix.exe" | sort)
[ "$listing" = "$expected" ] || [ "$listing" = "$expected_files" ] ||
  fail "the zip holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected_files"
unzip -q "$zip" -d "$work/zip"
unpacked=$work/zip/$name

# The read-me as Notepad reads it: UTF-8 with a byte-order mark, CRLF at every line's end,
# both languages, the version it came with.
readme=$unpacked/README.txt
if [ -f "$readme" ]; then
  [ "$(leading_bytes "$readme" 3)" = efbbbf ] || fail "README.txt starts without a UTF-8 byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "README.txt is not UTF-8"
  bare=$(tr -d '\r' <"$readme" | wc -l)
  crlf=$(grep -c $'\r$' "$readme" || true)
  [ "$crlf" -gt 0 ] && [ "$crlf" = "$bare" ] ||
    fail "README.txt: $crlf of $bare lines end in CRLF"
  [ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "README.txt: last line unended"
  for text in "$title" "Česky" "English" "$version" "weather-fix-cli.exe" \
    "$name-setup.exe"; do
    grep -qF -- "$text" "$readme" || fail "README.txt does not say \"$text\""
  done
fi

# The programs in the zip are those the build made, each carrying its version record,
# icon and manifest; the installer is a 64-bit program that asks for no elevation.
"$python" "$check_resources" "$version" 16,32,48,256 \
  "$unpacked/weather-fix.exe" "$unpacked/weather-fix-cli.exe" || fail "the zip's programs' resources"
"$python" "$check_resources" --installer "$version" "$setup" || fail "the installer's own resources"
out=$(wine "$unpacked/weather-fix-cli.exe" --version | tr -d '\r') || true
[ "$out" = "weather-fix-cli $version" ] || fail "the zip's weather-fix-cli.exe --version said '$out'"
timed "zip: contents, read-me, resources, --version"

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
wine reg delete "$key" /f >/dev/null 2>&1 || true
timed "wine: per-user folders"

# The uninstaller copies itself to %TEMP%, starts the copy and ends; the copy does the work.
# Its last step removes the uninstall entry. The copy outlives the command that started it,
# so neither gets this test's output: ctest would wait for the copy to close it. What they
# say goes to wine.log.
wait_for_uninstall() {
  local tries=300
  while [ $tries -gt 0 ]; do
    if [ ! -e "$install_dir/uninstall.exe" ] && [ ! -e "$shortcut" ] && ! key_present; then
      return 0
    fi
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

for round in plain with-user-file; do
  # Installed silently, as `setup.exe /S` from a script or a software-distribution tool.
  if ! wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1; then
    fail "$round: the silent install failed ($work/wine.log)"
    continue
  fi
  installed=$(ls -A "$install_dir" 2>/dev/null | sort | tr '\n' ' ' || true)
  [ "$installed" = "README.txt uninstall.exe weather-fix-cli.exe weather-fix.exe " ] ||
    fail "$round: the install folder holds '$installed'"
  for file in README.txt weather-fix.exe weather-fix-cli.exe; do
    cmp -s "$unpacked/$file" "$install_dir/$file" || fail "$round: installed $file differs from the zip's"
  done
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
  if wine reg export "$key" "$(windows_path "$work/key.reg")" /y >/dev/null 2>&1; then
    entry=$(iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r')
    for line in "\"DisplayName\"=\"$title\"" "\"DisplayVersion\"=\"$version\"" \
      "\"QuietUninstallString\"=\"\\\"${install_win//\\/\\\\}\\\\uninstall.exe\\\" /S\""; do
      grep -qxF -- "$line" <<<"$entry" || fail "$round: the uninstall entry lacks $line"$'\n'"$entry"
    done
  else
    fail "$round: no uninstall entry $key"
  fi
  timed "$round: silent install, checks"

  [ "$round" = with-user-file ] && echo 'a log of the user' >"$install_dir/mine.LOG"
  if ! wine "$install_win\\uninstall.exe" /S </dev/null >>"$work/wine.log" 2>&1; then
    fail "$round: the silent uninstall failed ($work/wine.log)"
  elif ! wait_for_uninstall; then
    fail "$round: the uninstaller did not finish in 30 s"
  fi
  [ ! -e "$shortcut" ] || fail "$round: the Start-menu entry is left"
  ! key_present || fail "$round: the uninstall entry is left"
  if [ "$round" = plain ]; then
    [ ! -e "$install_dir" ] || fail "$round: left in the install folder: $(ls -A "$install_dir" | tr '\n' ' ')"
  else
    left=$(ls -A "$install_dir" 2>/dev/null | tr '\n' ' ' || true)
    [ "$left" = "mine.LOG " ] || fail "$round: the install folder holds '$left', not just the user's file"
    rm -rf "$install_dir"
  fi
  timed "$round: silent uninstall, nothing left"
done

lap=$started
timed "all"
if [ $failures -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
