# Sourced by ./run, ./test, bench/run and fuzz/run-long: installs the Debian packages that
# are missing, once.

# What building and running the programs needs: the compiler and build tools, Qt and the
# fontconfig the window starts early, Qt's Czech translation, the fonts the fixed-size
# windows are laid out for, and the header-only XXH3 hash the repair memory keys dives with
# (both builds use its one header).
weather_fix_build_packages=(qt6-base-dev libfontconfig-dev cmake g++ ninja-build
  qt6-translations-l10n fonts-dejavu-core fonts-dejavu-extra libxxhash-dev)
# What the tests need on top: GoogleTest, clang with libFuzzer and the sanitizer runtime,
# the locales the formatting tests compile, the tools the package test runs, and the X
# server, window manager and X tools the desktop test runs the windows with.
weather_fix_test_packages=(libgtest-dev clang-14 libclang-rt-14-dev locales dpkg-dev appstream
  man-db desktop-file-utils xvfb openbox x11-utils xdotool libx11-dev libxdamage-dev libxcb1-dev)
# The package test: lintian on the .deb, and the file type as a desktop reads it (the
# shared-mime-info database, xdg-mime, and gio for the type and its handlers).
weather_fix_test_packages+=(lintian shared-mime-info xdg-utils libglib2.0-bin)
# The Windows build and its tests under wine (tools/test-windows.sh): mingw-w64's posix
# g++ and binutils (objdump reads the imports), GoogleTest's sources to build for Windows,
# and wine's 64-bit loader (wine64 puts it under /usr/lib/wine); the same for 32-bit
# Windows (i686, run by wine32's loader, which needs dpkg's i386 architecture).
weather_fix_test_packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
  wine wine64 g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine32:i386)
# The Windows program's windows, driven under wine (tests/windows/window.cmake): an X server,
# a window manager, the keyboard and the window properties from the command line.
weather_fix_test_packages+=(xvfb openbox xdotool x11-utils python3)
# The Windows command line's output test counts its writes with strace (script, which
# runs it in a terminal, is in the essential bsdutils).
weather_fix_test_packages+=(strace)
# What the save tests make and mount as root: ACLs and extended attributes (setfacl,
# getfacl), exFAT and FAT images (mkfs.exfat and exfat-fuse, mkfs.vfat and fusefat,
# losetup); and the 32-bit fault library that the win32 tree preloads into wine's 32-bit
# loader (g++-multilib). Without them those tests skip, and ./test fails on the skip.
weather_fix_test_packages+=(acl exfatprogs exfat-fuse fusefat dosfstools mount g++-multilib)
# The layout check (tools/check-format.sh).
weather_fix_test_packages+=(clang-format-14)
# The Windows downloads (cmake/windows_package.cmake) and their test: nsis makes the
# installer, pefile reads the programs' resources, unzip lists the zip.
weather_fix_test_packages+=(nsis python3-pefile unzip)

# weather_fix_ensure_packages [PACKAGE...]: the build packages and the ones named.
weather_fix_ensure_packages() {
  local missing=()
  local package
  for package in "${weather_fix_build_packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
