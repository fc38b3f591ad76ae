#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the build, the tests and the
# demo need; does nothing and prints nothing when they are all present.
# Sourced by test.sh, run.sh and bench.sh, which run under
# `set -euo pipefail`: every command here that may fail is tested, so a
# missing package is named and installed, and a failed install stops the
# caller with a message naming the packages and the package manager's own
# words instead of ending it silently.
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

# Prints the packages of ZUQ_PACKAGES that are not installed, one a line.
# dpkg-query exits 1 when any package it is asked about is not installed
# (or unknown) but still lists the ones it knows, so its status is not the
# answer: its lines are. One query for every package (one per package took
# about a second).
zuq_missing_packages() {
  local listing
  listing=$(dpkg-query -W -f='${Package} ${Status}\n' "${ZUQ_PACKAGES[@]}" 2>/dev/null) || true
  local installed
  installed=" $(printf '%s\n' "$listing" |
    awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' | tr '\n' ' ') "
  local p
  for p in "${ZUQ_PACKAGES[@]}"; do
    case "$installed" in *" $p "*) ;; *) printf '%s\n' "$p" ;; esac
  done
}

# Runs one apt-get step; on failure says which packages could not be
# installed and shows the end of what apt-get printed.
zuq_apt() {
  local log
  log=$(mktemp)
  if DEBIAN_FRONTEND=noninteractive "$@" >"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  {
    echo "Could not install the packages this project needs: ${ZUQ_MISSING[*]}"
    echo "'$*' failed; it said:"
    tail -n 20 "$log" | sed 's/^/  /'
    echo "Install them by hand (apt-get install ${ZUQ_MISSING[*]}) and run the command again."
  } >&2
  rm -f "$log"
  return 1
}

zuq_install_deps() {
  local missing_text
  missing_text=$(zuq_missing_packages)
  if [ -z "$missing_text" ]; then
    return 0
  fi
  ZUQ_MISSING=()
  mapfile -t ZUQ_MISSING <<<"$missing_text"
  echo "Installing the packages this project needs: ${ZUQ_MISSING[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      {
        echo "Could not install the packages this project needs: ${ZUQ_MISSING[*]}"
        echo "Installing them needs root, and this user is not root and has no sudo."
        echo "As root, run: apt-get install ${ZUQ_MISSING[*]}"
      } >&2
      return 1
    fi
    sudo=(sudo)
  fi
  zuq_apt "${sudo[@]}" apt-get update -qq || return 1
  zuq_apt "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${ZUQ_MISSING[@]}" || return 1
  # apt-get can succeed and still leave a package out (held, or only
  # configured half); what is still missing is said, not built against.
  missing_text=$(zuq_missing_packages)
  if [ -n "$missing_text" ]; then
    echo "These packages are still not installed after apt-get: $(echo $missing_text)" >&2
    return 1
  fi
  echo "Installed: ${ZUQ_MISSING[*]}"
}
