#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the build, the tests and the
# demo need; does nothing and prints nothing when they are all present.
# Sourced by test.sh, run.sh and bench.sh, which run under
# `set -euo pipefail`: every command here that may fail is tested, so a
# missing package is named and installed, and a failed install stops the
# caller with a message naming the packages and the package manager's own
# words instead of ending it silently. scripts/tests/setup.sh runs these
# functions against stand-ins for dpkg-query, apt-get, sudo, id, locale and
# localedef.
ZUQ_PACKAGES=(
  cmake ninja-build g++ ccache lld pkg-config git python3
  clang libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  fonts-wqy-microhei poppler-utils locales libicu-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libspandsp-dev qt6-multimedia-dev libxvidcore-dev
  libxlsxwriter-dev libminizip-dev libpugixml-dev libfreexl-dev python3-openpyxl
  libgdal-dev qt6-webengine-dev libjs-leaflet
  xvfb openbox libxcb1-dev
)

# Prints the packages named (ZUQ_PACKAGES when none are) that are not
# installed, one a line. dpkg-query exits 1 when any package it is asked
# about is not installed (or unknown) but still lists the ones it knows, so
# its status is not the answer: its lines are. One query for every package
# (one per package took about a second).
zuq_missing_packages() {
  local wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${ZUQ_PACKAGES[@]}")
  local listing
  listing=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null) || true
  local installed
  installed=" $(printf '%s\n' "$listing" |
    awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' | tr '\n' ' ') "
  local p
  for p in "${wanted[@]}"; do
    case "$installed" in *" $p "*) ;; *) printf '%s\n' "$p" ;; esac
  done
}

# Runs one apt-get step; on failure says which packages could not be
# installed and shows the end of what apt-get printed. sudo clears the
# environment, so DEBIAN_FRONTEND reaches apt-get through env.
zuq_apt() {
  local log
  log=$(mktemp)
  if "${ZUQ_SUDO[@]}" env DEBIAN_FRONTEND=noninteractive "$@" >"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  {
    echo "Could not install the packages this project needs: ${ZUQ_MISSING[*]}"
    echo "'${ZUQ_SUDO[*]}${ZUQ_SUDO[*]:+ }$*' failed; it said:"
    tail -n 20 "$log" | sed 's/^/  /'
    echo "Install them by hand (apt-get install ${ZUQ_MISSING[*]}) and run the command again."
  } >&2
  rm -f "$log"
  return 1
}

# zuq_install_deps [PACKAGE...]: installs the packages named (ZUQ_PACKAGES
# when none are) that are missing, as root or through sudo; returns 1 with
# a message on the standard error when they cannot all be installed.
zuq_install_deps() {
  local missing_text
  missing_text=$(zuq_missing_packages "$@")
  if [ -z "$missing_text" ]; then
    return 0
  fi
  ZUQ_MISSING=()
  mapfile -t ZUQ_MISSING <<<"$missing_text"
  ZUQ_SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      {
        echo "Could not install the packages this project needs: ${ZUQ_MISSING[*]}"
        echo "Installing them needs root, and this user is not root and has no sudo."
        echo "As root, run: apt-get install ${ZUQ_MISSING[*]}"
      } >&2
      return 1
    fi
    ZUQ_SUDO=(sudo)
  fi
  echo "Installing the packages this project needs (a few minutes on a fresh machine): ${ZUQ_MISSING[*]}"
  zuq_apt apt-get update -qq || return 1
  zuq_apt apt-get install -y -qq --no-install-recommends "${ZUQ_MISSING[@]}" || return 1
  # apt-get can succeed and still leave a package out (held, or only
  # configured half); what is still missing is said, not built against.
  missing_text=$(zuq_missing_packages "${ZUQ_MISSING[@]}")
  if [ -n "$missing_text" ]; then
    echo "These packages are still not installed after apt-get: ${missing_text//$'\n'/ }" >&2
    return 1
  fi
  echo "Installed: ${ZUQ_MISSING[*]}"
}

# zuq_install_deps_once STAMP [DPKG_STATUS]: zuq_install_deps, skipped when
# the package database (DPKG_STATUS, /var/lib/dpkg/status by default) has
# not changed since the last check that found every package, which touched
# STAMP. One query still takes a noticeable part of a second, which run.sh
# saves at every start. A failed check leaves no stamp.
zuq_install_deps_once() {
  local stamp=$1 status=${2:-/var/lib/dpkg/status}
  if [ -f "$stamp" ] && [ -f "$status" ] && ! [ "$status" -nt "$stamp" ]; then
    return 0
  fi
  zuq_install_deps || return 1
  mkdir -p "$(dirname "$stamp")"
  touch "$stamp"
}

# The locales the benchmarks also run in (the operators' own; the C locale
# is always there): bench.sh measures sorting in each.
ZUQ_LOCALES=(en_US.UTF-8 zh_CN.UTF-8)

# Prints the locales of ZUQ_LOCALES that are not generated, one a line.
# `locale -a` names them in its own spelling (en_US.utf8): names compare
# without case and without the dash of the character set.
zuq_missing_locales() {
  local have wanted l
  have=" $(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-' | tr '\n' ' ') "
  for l in "${ZUQ_LOCALES[@]}"; do
    wanted=$(printf '%s' "$l" | tr 'A-Z' 'a-z' | tr -d '-')
    case "$have" in *" $wanted "*) ;; *) printf '%s\n' "$l" ;; esac
  done
}

# zuq_generate_locales: generates the locales of ZUQ_LOCALES that are
# missing (from the locales package's sources, with localedef), as root or
# through sudo; does nothing and prints nothing when they are all there;
# returns 1 with a message on the standard error when one cannot be made.
zuq_generate_locales() {
  local missing_text l
  missing_text=$(zuq_missing_locales)
  [ -n "$missing_text" ] || return 0
  local missing=()
  mapfile -t missing <<<"$missing_text"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      {
        echo "Could not generate the locales the benchmarks run in: ${missing[*]}"
        echo "Generating them needs root, and this user is not root and has no sudo."
        echo "As root, run: localedef -i LANGUAGE_TERRITORY -f UTF-8 LOCALE for each of them (or locale-gen)"
      } >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Generating the locales the benchmarks run in: ${missing[*]}"
  # localedef may end with status 1 for a warning about a locale it still
  # made (-c: it makes it): whether the locales are there is asked after.
  local log
  log=$(mktemp)
  for l in "${missing[@]}"; do
    "${sudo[@]}" localedef -c -i "${l%%.*}" -f UTF-8 "$l" >>"$log" 2>&1 || true
  done
  missing_text=$(zuq_missing_locales)
  if [ -n "$missing_text" ]; then
    {
      echo "Could not generate the locales the benchmarks run in: ${missing_text//$'\n'/ }"
      echo "'${sudo[*]}${sudo[*]:+ }localedef -c -i LANGUAGE_TERRITORY -f UTF-8 LOCALE' left them out; it said:"
      tail -n 20 "$log" | sed 's/^/  /'
    } >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  echo "Generated: ${missing[*]}"
}
