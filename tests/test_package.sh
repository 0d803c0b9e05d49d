#!/usr/bin/env bash
# The Debian package as a user gets it: built by cpack from a release tree of its own,
# checked by lintian, unpacked into a scratch root with dpkg -x, and checked there: every
# file where it belongs and nothing else, each one what it claims to be, the control fields
# and dependencies, the logs' file type as a desktop reads it, and both programs starting
# from the unpacked tree.
#   test_package.sh SOURCE_DIR WORK_DIR VERSION CXX_COMPILER
set -euo pipefail
source_dir=$1 work=$2 version=$3 cxx=$4
tree=$work/release
root=$work/root
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The build's own output is kept in a log and shown only when the build fails.
mkdir -p "$work"
rm -rf "$tree/packages" "$root"
if ! {
  cmake -S "$source_dir" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEATHER_FIX_TESTS=OFF \
    -DCMAKE_CXX_COMPILER="$cxx" &&
    cmake --build "$tree" -j "$jobs" &&
    cpack --config "$tree/CPackConfig.cmake" -B "$tree/packages"
} >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "FAIL: the release build or cpack failed" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$tree/packages/weather-fix_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb"); cpack made:" >&2
  ls "$tree/packages" >&2
  exit 1
fi
mkdir -p "$root"
dpkg -x "$deb" "$root"

# Every file the package holds, and what each one is.
expected=$(cat <<'EOF'
usr/bin/weather-fix                                       program
usr/bin/weather-fix-cli                                   program
usr/share/applications/weather-fix.desktop                desktop
usr/share/metainfo/org.example.weather_fix.metainfo.xml   metainfo
usr/share/icons/hicolor/16x16/apps/weather-fix.png        png
usr/share/icons/hicolor/32x32/apps/weather-fix.png        png
usr/share/icons/hicolor/48x48/apps/weather-fix.png        png
usr/share/icons/hicolor/256x256/apps/weather-fix.png      png
usr/share/icons/hicolor/scalable/apps/weather-fix.svg     svg
usr/share/man/man1/weather-fix.1.gz                       man
usr/share/man/man1/weather-fix-cli.1.gz                   man
usr/share/mime/packages/weather-fix.xml                   mime
usr/share/doc/weather-fix/copyright                       copyright
usr/share/doc/weather-fix/changelog.gz                    changelog
EOF
)

# The first bytes of a file as hex pairs without spaces.
leading_bytes() { head -c "$2" "$1" | od -An -tx1 -v | tr -d ' \n'; }
# A 32-bit big-endian number at a byte offset (PNG's header fields).
be32_at() { printf '%d' "0x$(tail -c +"$(($2 + 1))" "$1" | head -c 4 | od -An -tx1 | tr -d ' \n')"; }
# The value of a key in the [Desktop Entry] group.
desktop_value() { sed -n "s/^$2=//p" "$1" | head -n 1; }

# A program as Debian builds its own: a PIE (ELF type DYN with a program interpreter, so
# loaded by glibc's dynamic loader) with relocations read-only and bound at start, its
# buffer calls checked (_FORTIFY_SOURCE's __*_chk) and its stack guarded.
check_program() {
  local file=$1
  [ -x "$file" ] || fail "$file is not executable"
  [ "$(leading_bytes "$file" 4)" = 7f454c46 ] || { fail "$file is not an ELF program"; return; }
  readelf -h "$file" | grep -q 'Type: *DYN' || fail "$file is not a PIE"
  readelf -l "$file" | grep -q INTERP || fail "$file is linked statically"
  readelf -l "$file" | grep -q GNU_RELRO || fail "$file has no RELRO segment"
  readelf -d "$file" | grep -q 'FLAGS.*NOW' || fail "$file is not bound at start (-z now)"
  local symbols
  symbols=$(readelf --dyn-syms -W "$file")
  grep -q ' __[a-z]*_chk@' <<<"$symbols" || fail "$file calls no fortified function"
  grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "$file has no stack protector"
}

check_man() {
  local file=$1 name
  name=$(basename "$file" .1.gz)
  gzip -t "$file" 2>/dev/null || { fail "$file is not gzip data"; return; }
  local rendered errors
  errors=$(mktemp)
  rendered=$(MANWIDTH=100 man -l "$file" 2>"$errors") || fail "man -l $file failed"
  [ -s "$errors" ] && fail "man -l $file complained: $(cat "$errors")"
  rm -f "$errors"
  # NAME holds "program - what it does", the line that whatis and apropos read.
  local name_line
  name_line=$(printf '%s\n' "$rendered" | sed -n '/^NAME$/{n;p}' | sed 's/^ *//; s/  */ /g')
  case "$name_line" in
    "$name - "?*) ;;
    *) fail "$file: NAME section reads '$name_line', not '$name - ...'" ;;
  esac
  printf '%s\n' "$rendered" | tail -n 1 | grep -qF "weather-fix $version " ||
    fail "$file: footer does not carry weather-fix $version"
}

check_desktop() {
  local file=$1
  if command -v desktop-file-validate >/dev/null; then
    local report
    report=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate $file: $report"
  else
    echo "desktop-file-validate not installed; desktop entry not validated"
  fi
  local exec program icon
  exec=$(desktop_value "$file" Exec)
  program=${exec%% *}
  [ -x "$root/usr/bin/$program" ] || fail "$file: Exec runs '$program', which the package does not hold"
  icon=$(desktop_value "$file" Icon)
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "$file: no scalable icon named '$icon'"
}

check_metainfo() {
  local file=$1 report
  # Every remark counts, the pedantic ones too.
  report=$(appstreamcli validate --pedantic --no-net "$file" 2>&1) ||
    fail "appstreamcli validate $file: $report"
  grep -q '^[EWP]: ' <<<"$report" && fail "appstreamcli validate --pedantic $file: $report"
  grep -qF "<release version=\"$version\" date=\"" "$file" || fail "$file has no release $version with a date"
  local id launchable binary
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$file")
  [ "$(basename "$file")" = "$id.metainfo.xml" ] || fail "$file is not named after its id '$id'"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$file")
  [ -n "$launchable" ] && [ -f "$root/usr/share/applications/$launchable" ] ||
    fail "$file: launchable '$launchable' is not a desktop entry of the package"
  for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$file"); do
    [ -x "$root/usr/bin/$binary" ] || fail "$file: provides '$binary', which the package does not hold"
  done
}

check_png() {
  local file=$1 size
  [ "$(leading_bytes "$file" 8)" = 89504e470d0a1a0a ] || { fail "$file is not a PNG"; return; }
  # .../hicolor/NxN/apps/...: the picture must be N by N.
  size=$(basename "$(dirname "$(dirname "$file")")")
  [ "$(be32_at "$file" 16)x$(be32_at "$file" 20)" = "$size" ] ||
    fail "$file is $(be32_at "$file" 16)x$(be32_at "$file" 20), not $size"
}

check_svg() { grep -q '<svg' "$1" || fail "$1 is not an SVG picture"; }

check_mime() { grep -q '<mime-type type="application/x-moskel-log">' "$1" || fail "$1 defines no type of the logs"; }

# Machine-readable (the format line first) and naming the project's licence; lintian reads
# the rest.
check_copyright() {
  head -n 1 "$1" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$1 is not in the machine-readable format"
  grep -qx 'License: Expat' "$1" || fail "$1 does not give the MIT (Expat) licence"
}

# The newest entry is this version's, as dpkg reads the changelog.
check_changelog() {
  local newest
  newest=$(zcat "$1" | dpkg-parsechangelog -l - -S Version 2>&1) || fail "dpkg-parsechangelog $1: $newest"
  [ "$newest" = "$version" ] || fail "$1: the newest entry is '$newest', not $version"
}

while read -r path kind; do
  file=$root/$path
  if [ ! -f "$file" ]; then
    fail "missing: /$path"
    continue
  fi
  "check_$kind" "$file"
done <<<"$expected"

# Nothing beyond the table, so that a stray install rule shows.
while read -r path; do
  grep -q "^$path " <<<"$expected" || fail "not expected in the package: /$path"
done < <(cd "$root" && find . ! -type d | sed 's:^\./::' | sort)

# Ownership and modes as dpkg installs them.
while read -r mode owner _ _ _ path; do
  case "$path" in
    ./usr/bin/?*) want=-rwxr-xr-x ;;
    */) want=drwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
  [ "$owner" = root/root ] || fail "$path belongs to $owner, not root/root"
done < <(dpkg-deb -c "$deb")

# The control file.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = weather-fix ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Description)" ] || fail "no Description"

# Depends: the names alone, one a line, alternatives and versions dropped.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | sed '/^$/d')
for package in libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6 \
  fonts-dejavu-core fonts-dejavu-extra; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done
# The window works without Qt's Czech translation, so it is only recommended.
[ "$(field Recommends)" = qt6-translations-l10n ] ||
  fail "Recommends is '$(field Recommends)', not qt6-translations-l10n"
for package in $depends; do
  case "$package" in
    libasan* | libubsan*) fail "Depends carries the sanitizer runtime $package" ;;
  esac
  # This machine has everything the project needs, so each name must be a real package.
  dpkg-query -W "$package" >/dev/null 2>&1 || fail "Depends names $package, which is no installed package"
done

# Every library a program loads is declared by its package in Depends.
# The package that holds a file, whichever of its names (/lib or /usr/lib, a link or its
# target) dpkg knows it by; nothing when none does.
owner_of() {
  local path
  for path in "$1" "$(realpath "$1")" "${1#/usr}" "$(realpath "$1" | sed 's:^/usr::')"; do
    dpkg-query -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1 | grep . && return 0
  done
  return 0
}
for program in "$root"/usr/bin/*; do
  for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # "name => path (address)", or for the loader "path (address)".
    path=$(ldd "$program" | awk -v library="$library" '
      $1 == library { print $3 } $1 ~ "/" library "$" { print $1 }')
    owner=$(owner_of "${path:-/nonexistent}")
    if [ -z "$owner" ]; then
      fail "$(basename "$program") loads $library, which no installed package holds"
    elif ! grep -qx "$owner" <<<"$depends"; then
      fail "$(basename "$program") loads $library of $owner; Depends lacks it: $(field Depends)"
    fi
  done
done
[ -z "$(field Built-Using)" ] || fail "Built-Using '$(field Built-Using)', though nothing is linked statically"

# Debian's own checks: no error and no warning (information and pedantic remarks are
# shown, not counted).
report=$(lintian -I -E --pedantic "$deb" 2>&1 | grep -v '^running with root privileges') || true
echo "$report"
grep -q '^[EW]: ' <<<"$report" && fail "lintian: $(grep '^[EW]: ' <<<"$report")"

# It never calls setlocale, so glibc's locales are never loaded: whatever the locale says,
# a name is read byte for byte (here one that is not UTF-8) and the Czech output is the
# same UTF-8; Czech locales of both encodings are made for it where localedef can. A log
# of one dive with the weather code 2.
scratch=$work/locale
rm -rf "$scratch"
mkdir -p "$scratch/locales"
# Its memory of repairs in the scratch folder, empty at every run, never the user's.
export XDG_STATE_HOME=$scratch/memory
for encoding in UTF-8 ISO-8859-2; do
  localedef -i cs_CZ -f "$encoding" "$scratch/locales/cs_CZ.$encoding" >/dev/null 2>&1 || true
done
name=$scratch/$'pon\xe9r.LOG'
{
  printf '\xa1\x00\x01\x00\x00\x00\x01\x00\x02\x00\x00\x00'  # header: mark, 1 dive
  printf '\xa0\x00\x8c\x1e\x02\x00\x3c\x00\x00\x00'  # the dive: mark, day, minutes, 2 texts
  printf '\x00\x00\x00\x02'                          # altitude, minutes, the weather: 2
  printf '\x00%.0s' $(seq 22)                          # the numbers after it, 3 texts
  printf '\x01\x00'                                  # dive number 1
  printf '\x00%.0s' $(seq 14)                          # 6 more numbers, no profile
  printf '\x00'                                      # the byte after the last dive
} >"$name"
want=$(printf 'Ponoru: 1, pocasi 2 -> 3: 1, pocasi 3 -> 2: 0\n1  10.04.1980      obla\xc4\x8dno \xe2\x86\x92 mlhavo')
for locale in C C.UTF-8 POSIX cs_CZ.UTF-8 cs_CZ.ISO-8859-2 de_DE.UTF-8; do
  output=$(LOCPATH=$scratch/locales LC_ALL=$locale "$root/usr/bin/weather-fix-cli" --dry-run "$name" 2>&1) ||
    fail "LC_ALL=$locale: weather-fix-cli --dry-run failed: $output"
  [ "$output" = "$want" ] || fail "LC_ALL=$locale: weather-fix-cli --dry-run said '$output', not '$want'"
done
output=$(LOCPATH=$scratch/locales LC_ALL=cs_CZ.ISO-8859-2 "$root/usr/bin/weather-fix-cli" --in-place "$name" 2>&1) ||
  fail "weather-fix-cli --in-place on a name that is not UTF-8 failed: $output"
# The name is said as ls quotes it in a UTF-8 locale: its byte that is not UTF-8 escaped.
quoted=$(LC_ALL=C.UTF-8 ls -d --quoting-style=shell-escape -- "$name")
[ "$output" = "$quoted: ${want%%$'\n'*}" ] ||
  fail "weather-fix-cli --in-place said '$output', not '$quoted: ${want%%$'\n'*}'"
[ "$(leading_bytes "$name" 26 | tail -c 2)" = 03 ] || fail "weather-fix-cli --in-place left the weather code as it was"

# The logs' file type as a desktop reads it: the package's type in a mime database of
# the scratch root (what shared-mime-info's trigger builds on installing), the system's
# types behind it, and xdg-mime asking gio, as on GNOME. The log above, written as the
# editor writes one, is claimed, whatever the case of its name; a text file called .log is
# not, nor a .LOG whose header has another mark (the name alone claims nothing). The window is among the programs that open the type (gio lists a program only if
# its Exec finds it on PATH).
mime=$work/mime
rm -rf "$mime"
mkdir -p "$mime/share/mime/packages" "$mime/share/applications"
cp "$root/usr/share/mime/packages/weather-fix.xml" "$mime/share/mime/packages/"
cp "$root/usr/share/applications/weather-fix.desktop" "$mime/share/applications/"
# (It notes on stderr that the folder is not where applications look.)
update-mime-database "$mime/share/mime" 2>/dev/null
update-desktop-database "$mime/share/applications"
cp "$name" "$scratch/lower-case.log"
printf 'a text log\nof two lines\n' >"$scratch/text.log"
printf 'a text log in capitals\n' >"$scratch/TEXT.LOG"
{ printf '\xa2'; tail -c +2 "$name"; } >"$scratch/other-mark.LOG"
desktop=(env XDG_DATA_HOME="$mime/home" XDG_DATA_DIRS="$mime/share:/usr/share" XDG_CURRENT_DESKTOP=GNOME
  PATH="$root/usr/bin:$PATH")
while read -r file claimed; do
  type=$("${desktop[@]}" xdg-mime query filetype "$file" 2>&1) || fail "xdg-mime query filetype $file: $type"
  if [ "$claimed" = yes ] && [ "$type" != application/x-moskel-log ]; then
    fail "xdg-mime gives $file the type '$type', not application/x-moskel-log"
  elif [ "$claimed" = no ] && [ "$type" = application/x-moskel-log ]; then
    fail "xdg-mime claims $file, which is no log, as one"
  fi
done <<EOF
$name yes
$scratch/lower-case.log yes
$scratch/text.log no
$scratch/TEXT.LOG no
$scratch/other-mark.LOG no
EOF
handlers=$("${desktop[@]}" gio mime application/x-moskel-log 2>&1) || fail "gio mime: $handlers"
grep -q '^\s*weather-fix\.desktop$' <<<"$handlers" ||
  fail "gio mime lists no weather-fix.desktop for application/x-moskel-log: $handlers"

# Both programs start from the unpacked tree.
output=$("$root/usr/bin/weather-fix-cli" --version 2>&1) || fail "weather-fix-cli --version failed: $output"
grep -qF "$version" <<<"$output" || fail "weather-fix-cli --version says '$output', not $version"
# The command line's manual page describes every option its --help names: each one is
# the tag of a .TP paragraph.
cli_tags=$(zcat "$root/usr/share/man/man1/weather-fix-cli.1.gz" | sed 's/\\-/-/g' | sed -n '/^\.TP/{n;p}')
for option in $("$root/usr/bin/weather-fix-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$cli_tags" ||
    fail "weather-fix-cli --help names $option; its manual page does not describe it"
done
# Both --help texts fit an 80-column terminal without wrapping: 79 characters a line at
# most, counted as characters (the C.UTF-8 locale makes bash count them so).
for program in weather-fix weather-fix-cli; do
  while IFS= read -r line; do
    [ "$(LC_ALL=C.UTF-8 bash -c 'echo ${#1}' - "$line")" -le 79 ] ||
      fail "$program --help has a line wider than 79 characters: '$line'"
  done < <(QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" --help)
done
# The window has no way to end by itself: still running after a few seconds means it got
# past start-up into its event loop (timeout's 124); a missing library or a crash ends it first.
status=0
QT_QPA_PLATFORM=offscreen timeout -k 2 3 "$root/usr/bin/weather-fix" >"$work/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "weather-fix ended with status $status before its window was up: $(cat "$work/window.log")"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures in $(basename "$deb")" >&2
  exit 1
fi
echo "$(basename "$deb"): $(wc -l <<<"$expected") files as expected; Depends: $(field Depends)"
