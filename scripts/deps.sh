#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the build, the tests and the
# demo need; does nothing when they are all present. Sourced by test.sh,
# run.sh and bench.sh.
ZUQ_PACKAGES=(
  cmake ninja-build g++ ccache lld pkg-config git python3
  clang libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  fonts-wqy-microhei poppler-utils
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libspandsp-dev qt6-multimedia-dev libxvidcore-dev
  libxlsxwriter-dev libminizip-dev libpugixml-dev libfreexl-dev
  libgdal-dev qt6-webengine-dev libjs-leaflet
)

zuq_install_deps() {
  local missing=()
  local p
  # One query for every package (one per package took about a second).
  local installed
  installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${ZUQ_PACKAGES[@]}" 2>/dev/null |
    awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' | tr '\n' ' ') "
  for p in "${ZUQ_PACKAGES[@]}"; do
    case "$installed" in *" $p "*) ;; *) missing+=("$p") ;; esac
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
