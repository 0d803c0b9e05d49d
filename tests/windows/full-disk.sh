#!/usr/bin/env bash
# full-disk.sh WINE_RUN WINEPREFIX WINDOWS_CLI MAKE_LOGS WORK
# weather-fix-cli.exe on a full disk: a tmpfs of 1 MiB mapped as the wine drive T:. A
# repair whose target does not fit, and an in-place repair whose log fits once but not
# twice, must both fail as a write failure (exit 3, the write message, the reason "Disk
# full") and leave the drive as it was; a log that fits is written at the drive's root.
# Then a disk that fails to write back what it was given: fsync fails with EIO under wine
# (the fault library, built here for Linux and preloaded into wine), so the flush before
# the rename fails, and the save with it. Mounting needs root: without it the test says so
# and is skipped (77).
set -uo pipefail
wine_run=$1 prefix=$2 windows_cli=$3 make_logs=$4 work=$5
disk=$work/disk drive=$prefix/dosdevices/t:

rm -rf "$work" && mkdir -p "$work/logs" "$disk" || exit 1
if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=1m weather-fix-full "$disk" 2>/dev/null; then
  echo "a tmpfs cannot be mounted here (root is needed); a full disk is not shown"
  exit 77
fi
# Wine learns of the drive from the prefix; the drive's name is ours while this runs.
trap 'rm -f "$drive"; umount "$disk"' EXIT
"$wine_run" wineboot -i >/dev/null 2>&1 || true  # makes the prefix if it is new
ln -sfn "$disk" "$drive"
"$wine_run" "$make_logs" "$work/logs" || { echo "cannot make the logs"; exit 1; }
cp "$work/logs/half.LOG" "$disk/half.LOG"
half_before=$(sha256sum <"$disk/half.LOG")

failed=0
check() {  # check WHAT EXPECTED_ENTRIES REASON ARGS...: REASON for the target, last
  local what=$1 expected=$2 reason=$3
  shift 3
  # With an empty memory of repairs of its own (with_memory.exe): what another test
  # remembered in the prefix must not make it ask instead of fail.
  rm -rf "$work/memory" && mkdir -p "$work/memory"
  (cd "$work/logs" && "$wine_run" "${WEATHER_FIX_WITH_MEMORY:?}" "Z:${work//\//\\}\\memory" \
    "Z:${windows_cli//\//\\}" "$@" >"$work/out" 2>"$work/err")
  local status=$?
  local left
  left=$(ls -A "$disk" | tr '\n' ' ')
  if [ $status -ne 3 ] || ! grep -q 'Nelze zapsat opraveny soubor' "$work/err"; then
    echo "$what: exit $status, not the write failure: $(cat "$work/err")"
    failed=1
  elif [ "$(tail -1 "$work/err" | tr -d '\r')" != "weather-fix-cli: ${*: -1}: $reason" ]; then
    echo "$what: the reason is not \"$reason\": $(tail -1 "$work/err")"
    failed=1
  elif [ "$left" != "$expected" ]; then
    echo "$what: the drive holds '$left', not '$expected'"
    failed=1
  else
    echo "$what: exit 3; $(tail -1 "$work/err")"
  fi
}
check "a target too large for the drive" "half.LOG " "Disk full" big.LOG 'T:\out.LOG'
check "a log repaired in place where it fits once" "half.LOG " "Disk full" --in-place 'T:\half.LOG'
[ "$(sha256sum <"$disk/half.LOG")" = "$half_before" ] ||
  { echo "the log repaired in place changed"; failed=1; }

# A new file in the drive's root folder, which is named with its backslash (T:\).
if (cd "$work/logs" && "$wine_run" "$windows_cli" a.LOG 'T:\a.LOG' >"$work/out" 2>"$work/err") &&
   [ "$(ls -A "$disk" | tr '\n' ' ')" = "a.LOG half.LOG " ]; then
  echo "a log that fits, new in the drive's root: written"
else
  echo "a log that fits, new in the drive's root: not written: $(ls -A "$disk" | tr '\n' ' ') $(cat "$work/err")"
  failed=1
fi
rm -f "$disk/a.LOG"

# The library is preloaded into wine's loader, so it is built for the loader's word size:
# the 32-bit tree says WEATHER_FIX_WINE_BITS=32 (-m32, which needs g++-multilib).
faults=$work/file_system_faults.so
width=()
[ "${WEATHER_FIX_WINE_BITS:-64}" = 32 ] && width=(-m32)
if c++ "${width[@]}" -std=c++20 -shared -fPIC -o "$faults" \
    "$(dirname "$0")/../support/file_system_faults.cpp" -ldl 2>"$work/faults.log"; then
  export LD_PRELOAD=$faults WEATHER_FIX_FAULTS=file-sync
  check "a disk that fails to write back" "half.LOG " "Not ready" a.LOG 'T:\a.LOG'
  unset LD_PRELOAD WEATHER_FIX_FAULTS
else
  # A row that cannot be made here, in the form tools/check-skips.py finds.
  echo "[  NOTE    ] a disk that fails to write back: no Linux compiler for a" \
    "${WEATHER_FIX_WINE_BITS:-64}-bit fault library (g++-multilib), left out"
fi
exit $failed
