# Sourced by ./run and ./test: installs the Debian packages the project needs, once.
weather_fix_packages=(qt6-base-dev libgtest-dev cmake g++ ninja-build clang-14 libclang-rt-14-dev locales fonts-dejavu-core fonts-dejavu-extra qt6-translations-l10n dpkg-dev appstream man-db desktop-file-utils)

weather_fix_ensure_packages() {
  local missing=()
  local package
  for package in "${weather_fix_packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
