#!/usr/bin/env bash
# The set-up of test.sh, run.sh and bench.sh (scripts/deps.sh), run as they
# run it: sourced into a shell under `set -euo pipefail`, with stand-ins for
# dpkg-query, apt-get, sudo, id, locale and localedef first and alone on
# PATH beside the few tools the functions use, so no real package is asked
# about or installed and no locale generated.
# The stand-ins keep the installed packages in a file: dpkg-query answers
# from it as Debian's does (a line for each package it knows, "no packages
# found" and status 1 for one it does not), apt-get install adds to it, sudo
# clears the environment as the real one does.
#
# Usage: scripts/tests/setup.sh install|stamp|locales|language|all [DEPS_SH]
#   install: zuq_install_deps with every package present, two missing (as
#            root and through sudo), apt-get failing at the update or the
#            install or leaving a package out, no root and no sudo;
#   stamp:   run.sh's package stamp (zuq_install_deps_once), and that
#            run.sh checks its packages through it;
#   locales: zuq_generate_locales with the locales there, two missing (as
#            root and through sudo), localedef leaving one out, no root
#            and no sudo, and that bench.sh generates them;
#   language: that run.sh names the language (Chinese unless --lang says
#            otherwise) to every program it configures on every run, so
#            a setting kept beside the programs never holds an earlier
#            run's language.
#   DEPS_SH: the deps.sh under test (scripts/deps.sh by default).
# Prints each case failed and exits 1 when any was.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
GROUP=${1:-all}
DEPS=$(realpath "${2:-$ROOT/scripts/deps.sh}")
case "$GROUP" in install | stamp | locales | language | all) ;; *) sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2 ;; esac

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILED=0

# The tools deps.sh and this script's shells may use; nothing else of the
# machine is on PATH, so a real sudo, apt-get or dpkg-query cannot be found.
TOOLS=$WORK/tools
mkdir -p "$TOOLS"
for t in bash sh env awk tr mktemp rm tail head sed cat mkdir touch dirname grep; do
  path=$(type -P "$t") || { echo "setup.sh: $t is not installed" >&2; exit 1; }
  ln -s "$path" "$TOOLS/$t"
done

FAKES=$WORK/fakes
mkdir -p "$FAKES"
cat >"$FAKES/dpkg-query" <<'EOF'
#!/bin/bash
# dpkg-query -W -f='${Package} ${Status}\n' PACKAGE...: installed ones from
# $FAKE_STATE/installed, removed ones whose configuration files remain from
# $FAKE_STATE/config-files; "no packages found" for others, then status 1.
echo "dpkg-query $*" >>"$FAKE_STATE/calls"
shift 2
declare -A state
if [ -f "$FAKE_STATE/config-files" ]; then
  while read -r p; do state[$p]=config-files; done <"$FAKE_STATE/config-files"
fi
while read -r p; do state[$p]=installed; done <"$FAKE_STATE/installed"
status=0
for p in "$@"; do
  if [ "${state[$p]:-}" = installed ]; then
    echo "$p install ok installed"
  elif [ "${state[$p]:-}" = config-files ]; then
    echo "$p deinstall ok config-files"
  else
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
  fi
done
exit $status
EOF
cat >"$FAKES/apt-get" <<'EOF'
#!/bin/bash
# Records its call (with the user and DEBIAN_FRONTEND it ran with); fails
# the step named in $FAKE_STATE/fail, as apt-get does; install adds the
# packages to the installed list, but not those in $FAKE_STATE/held.
echo "apt-get $* [user=${FAKE_USER:-root} frontend=${DEBIAN_FRONTEND:-}]" >>"$FAKE_STATE/calls"
step=$1
fail=$(cat "$FAKE_STATE/fail" 2>/dev/null || true)
if [ "$step" = update ] && [ "$fail" = update ]; then
  echo "E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'" >&2
  exit 100
fi
if [ "$step" = install ]; then
  shift
  packages=()
  for a in "$@"; do
    case "$a" in -*) ;; *) packages+=("$a") ;; esac
  done
  if [ "$fail" = install ]; then
    echo "E: Unable to locate package ${packages[0]}" >&2
    exit 100
  fi
  for p in "${packages[@]}"; do
    grep -qxF "$p" "$FAKE_STATE/held" 2>/dev/null || echo "$p" >>"$FAKE_STATE/installed"
  done
fi
exit 0
EOF
cat >"$FAKES/locale" <<'EOF'
#!/bin/bash
# locale -a: the generated locales of $FAKE_STATE/locales, as glibc spells
# them (en_US.utf8), after C and POSIX.
[ "$1" = -a ] || exit 1
echo C
echo POSIX
cat "$FAKE_STATE/locales"
EOF
cat >"$FAKES/localedef" <<'EOF'
#!/bin/bash
# localedef -c -i INPUT -f UTF-8 NAME: records its call (with its user);
# adds NAME to the generated locales unless NAME is in
# $FAKE_STATE/locale-fail, where it fails as localedef does.
echo "localedef $* [user=${FAKE_USER:-root}]" >>"$FAKE_STATE/calls"
name=${!#}
if grep -qxF "$name" "$FAKE_STATE/locale-fail" 2>/dev/null; then
  echo "[error] cannot open locale definition file '${name%%.*}': No such file or directory" >&2
  exit 4
fi
echo "${name%%.*}.utf8" >>"$FAKE_STATE/locales"
exit 0
EOF
cat >"$FAKES/sudo" <<'EOF'
#!/bin/bash
# Runs the command as root with a cleared environment, as sudo's env_reset.
echo "sudo $*" >>"$FAKE_STATE/calls"
exec env -i PATH="$PATH" FAKE_STATE="$FAKE_STATE" FAKE_USER=root "$@"
EOF
cat >"$FAKES/id" <<'EOF'
#!/bin/bash
[ "$1" = -u ] && [ "${FAKE_USER:-root}" != root ] && echo 1000 || echo 0
EOF
chmod +x "$FAKES"/*
# sudo is on PATH only in the cases that give it.
mkdir -p "$WORK/sudo"
mv "$FAKES/sudo" "$WORK/sudo/sudo"

# The packages deps.sh asks for; two of them are the ones a case leaves out.
# shellcheck disable=SC1090
mapfile -t PACKAGES < <(PATH=$TOOLS bash -c 'source "$1"; printf "%s\n" "${ZUQ_PACKAGES[@]}"' _ "$DEPS")
if [ ${#PACKAGES[@]} -lt 3 ]; then
  echo "setup.sh: $DEPS lists no packages" >&2
  exit 1
fi
A=${PACKAGES[2]}
B=${PACKAGES[${#PACKAGES[@]} - 1]}

# fresh_state: every package installed, nothing called, nothing failing.
fresh_state() {
  STATE=$WORK/state
  rm -rf "$STATE"
  mkdir -p "$STATE"
  printf '%s\n' "${PACKAGES[@]}" >"$STATE/installed"
  printf '%s\n' en_US.utf8 zh_CN.utf8 >"$STATE/locales"
  : >"$STATE/calls"
}
# uninstall P...: P is no longer installed (the first is unknown to dpkg,
# the others removed with their configuration files kept).
uninstall() {
  local first=1 p
  for p in "$@"; do
    grep -vxF "$p" "$STATE/installed" >"$STATE/installed.new" || true
    mv "$STATE/installed.new" "$STATE/installed"
    [ $first = 1 ] || echo "$p" >>"$STATE/config-files"
    first=0
  done
}

# run_caller USER SUDO CODE: runs CODE in a shell set up as test.sh's
# (set -euo pipefail, deps.sh sourced) as USER (root or user), with sudo on
# PATH when SUDO is "sudo"; then the shell prints "carried on". Sets OUT
# (standard output), ERR (standard error) and RC.
run_caller() {
  local path=$FAKES:$TOOLS
  [ "$2" = sudo ] && path=$WORK/sudo:$path
  RC=0
  env -i PATH="$path" FAKE_STATE="$STATE" FAKE_USER="$1" HOME="$WORK" \
    "$TOOLS/bash" -c 'set -euo pipefail; source "$1"; '"$3"'; echo "carried on"' _ "$DEPS" \
    >"$WORK/out" 2>"$WORK/err" || RC=$?
  OUT=$(cat "$WORK/out")
  ERR=$(cat "$WORK/err")
}

CASE=""
fail() {
  echo "FAILED: $CASE: $*"
  echo "  exit status $RC; standard output:"
  printf '%s\n' "$OUT" | sed 's/^/    | /'
  echo "  standard error:"
  printf '%s\n' "$ERR" | sed 's/^/    | /'
  echo "  calls of the stand-ins:"
  sed 's/^/    | /' "$STATE/calls"
  FAILED=1
}
expect_rc() { [ "$RC" -eq "$1" ] || fail "exit status $RC, expected $1"; }
expect_nonzero() { [ "$RC" -ne 0 ] || fail "exit status 0, expected a failure"; }
expect_out() { [ "$OUT" = "$1" ] || fail "standard output is not: $1"; }
expect_err_empty() { [ -z "$ERR" ] || fail "printed on the standard error"; }
expect_err_has() { grep -qF -- "$1" <<<"$ERR" || fail "the message does not say: $1"; }
expect_out_has() { grep -qF -- "$1" <<<"$OUT" || fail "the output does not say: $1"; }
expect_calls() {
  local want
  want=$(printf '%s\n' "$@")
  [ "$(grep -v '^dpkg-query' "$STATE/calls" || true)" = "$want" ] || fail "the package manager was called otherwise than: $want"
}
expect_no_install() {
  ! grep -q '^apt-get\|^sudo' "$STATE/calls" || fail "apt-get ran"
}
expect_installed() {
  local p
  for p in "${PACKAGES[@]}"; do
    grep -qxF "$p" "$STATE/installed" || fail "$p is not installed at the end"
  done
}

INSTALL="install -y -qq --no-install-recommends $A $B"

install_cases() {
  CASE="every package present"
  fresh_state
  run_caller root no zuq_install_deps
  expect_rc 0
  expect_out "carried on"
  expect_err_empty
  expect_no_install
  # One query for all of them.
  [ "$(grep -c '^dpkg-query' "$STATE/calls")" = 1 ] || fail "dpkg-query was not asked once"

  CASE="two missing, as root"
  fresh_state
  uninstall "$A" "$B"
  run_caller root no zuq_install_deps
  expect_rc 0
  expect_err_empty
  expect_out_has "$A $B"
  [ "$(tail -n 1 <<<"$OUT")" = "carried on" ] || fail "the caller did not carry on"
  expect_calls "apt-get update -qq [user=root frontend=noninteractive]" \
    "apt-get $INSTALL [user=root frontend=noninteractive]"
  expect_installed

  CASE="two missing, through sudo"
  fresh_state
  uninstall "$A" "$B"
  run_caller user sudo zuq_install_deps
  expect_rc 0
  expect_err_empty
  [ "$(tail -n 1 <<<"$OUT")" = "carried on" ] || fail "the caller did not carry on"
  expect_calls "sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq" \
    "apt-get update -qq [user=root frontend=noninteractive]" \
    "sudo env DEBIAN_FRONTEND=noninteractive apt-get $INSTALL" \
    "apt-get $INSTALL [user=root frontend=noninteractive]"
  expect_installed

  CASE="only the packages asked for"
  fresh_state
  uninstall "$A" "$B"
  run_caller root no "zuq_install_deps $B"
  expect_rc 0
  expect_calls "apt-get update -qq [user=root frontend=noninteractive]" \
    "apt-get install -y -qq --no-install-recommends $B [user=root frontend=noninteractive]"

  local step
  for step in install update; do
    CASE="the $step step of apt-get failing"
    fresh_state
    uninstall "$A" "$B"
    echo "$step" >"$STATE/fail"
    run_caller root no zuq_install_deps
    expect_nonzero
    [ "$(tail -n 1 <<<"$OUT")" != "carried on" ] || fail "the caller carried on"
    expect_err_has "Could not install the packages this project needs: $A $B"
    expect_err_has "apt-get $step"
    if [ "$step" = install ]; then
      expect_err_has "E: Unable to locate package $A"
    else
      expect_err_has "E: Failed to fetch"
    fi
  done

  CASE="apt-get leaving a package out"
  fresh_state
  uninstall "$A" "$B"
  echo "$B" >"$STATE/held"
  run_caller root no zuq_install_deps
  expect_nonzero
  [ "$(tail -n 1 <<<"$OUT")" != "carried on" ] || fail "the caller carried on"
  expect_err_has "still not installed after apt-get: $B"

  CASE="not root and no sudo"
  fresh_state
  uninstall "$A" "$B"
  run_caller user no zuq_install_deps
  expect_nonzero
  [ "$(tail -n 1 <<<"$OUT")" != "carried on" ] || fail "the caller carried on"
  expect_err_has "Could not install the packages this project needs: $A $B"
  expect_err_has "not root and has no sudo"
  expect_err_has "apt-get install $A $B"
  expect_no_install
}

stamp_cases() {
  local stamp=$WORK/build/run/.run-packages-checked status=$WORK/dpkg-status
  local once="zuq_install_deps_once $stamp $status"
  asked() { grep -c '^dpkg-query' "$STATE/calls" || true; }

  CASE="stamp missing: the packages are checked, the stamp written"
  fresh_state
  rm -rf "$WORK/build"
  touch -d '2 hours ago' "$status"
  run_caller root no "$once"
  expect_rc 0
  expect_out "carried on"
  [ "$(asked)" = 1 ] || fail "dpkg-query was not asked"
  [ -f "$stamp" ] || fail "no stamp written"

  CASE="stamp newer than the package database: no check"
  fresh_state
  mkdir -p "$(dirname "$stamp")"
  touch -d '1 hour ago' "$stamp"
  run_caller root no "$once"
  expect_rc 0
  expect_out "carried on"
  expect_err_empty
  [ "$(asked)" = 0 ] || fail "dpkg-query was asked"

  CASE="package database newer than the stamp: checked again, the stamp renewed"
  fresh_state
  uninstall "$A"
  touch -d '1 minute ago' "$status"
  run_caller root no "$once"
  expect_rc 0
  [ "$(asked)" -ge 1 ] || fail "dpkg-query was not asked"
  expect_calls "apt-get update -qq [user=root frontend=noninteractive]" \
    "apt-get install -y -qq --no-install-recommends $A [user=root frontend=noninteractive]"
  [ "$stamp" -nt "$status" ] || fail "the stamp is not newer than the package database"

  CASE="no package database: checked"
  fresh_state
  rm -f "$status"
  run_caller root no "$once"
  expect_rc 0
  [ "$(asked)" = 1 ] || fail "dpkg-query was not asked"

  CASE="a failed check leaves no stamp"
  fresh_state
  uninstall "$A"
  rm -rf "$WORK/build"
  touch "$status"
  run_caller user no "$once"
  expect_nonzero
  [ ! -e "$stamp" ] || fail "a stamp was written"

  CASE="run.sh checks its packages through the stamp"
  RC=0 OUT="" ERR=""
  fresh_state
  grep -qx 'source scripts/deps.sh' "$ROOT/run.sh" || fail "run.sh does not source scripts/deps.sh"
  grep -qx 'zuq_install_deps_once "$BUILD_DIR/.run-packages-checked"' "$ROOT/run.sh" ||
    fail "run.sh does not check its packages with zuq_install_deps_once and build/run/.run-packages-checked"
}

locale_cases() {
  local en="localedef -c -i en_US -f UTF-8 en_US.UTF-8" zh="localedef -c -i zh_CN -f UTF-8 zh_CN.UTF-8"

  CASE="every locale there"
  fresh_state
  run_caller root no zuq_generate_locales
  expect_rc 0
  expect_out "carried on"
  expect_err_empty
  expect_calls ""

  CASE="two locales missing, as root"
  fresh_state
  : >"$STATE/locales"
  run_caller root no zuq_generate_locales
  expect_rc 0
  expect_err_empty
  expect_out_has "Generated: en_US.UTF-8 zh_CN.UTF-8"
  [ "$(tail -n 1 <<<"$OUT")" = "carried on" ] || fail "the caller did not carry on"
  expect_calls "$en [user=root]" "$zh [user=root]"

  CASE="a locale missing, through sudo"
  fresh_state
  echo en_US.utf8 >"$STATE/locales"
  run_caller user sudo zuq_generate_locales
  expect_rc 0
  [ "$(tail -n 1 <<<"$OUT")" = "carried on" ] || fail "the caller did not carry on"
  expect_calls "sudo $zh" "$zh [user=root]"

  CASE="localedef leaving a locale out"
  fresh_state
  : >"$STATE/locales"
  echo zh_CN.UTF-8 >"$STATE/locale-fail"
  run_caller root no zuq_generate_locales
  expect_nonzero
  [ "$(tail -n 1 <<<"$OUT")" != "carried on" ] || fail "the caller carried on"
  expect_err_has "Could not generate the locales the benchmarks run in: zh_CN.UTF-8"
  expect_err_has "cannot open locale definition file"

  CASE="locales missing, not root and no sudo"
  fresh_state
  : >"$STATE/locales"
  run_caller user no zuq_generate_locales
  expect_nonzero
  [ "$(tail -n 1 <<<"$OUT")" != "carried on" ] || fail "the caller carried on"
  expect_err_has "not root and has no sudo"
  expect_calls ""

  CASE="bench.sh generates the locales"
  RC=0 OUT="" ERR=""
  fresh_state
  grep -qx 'zuq_generate_locales' "$ROOT/bench.sh" || fail "bench.sh does not generate the locales (zuq_generate_locales)"
  printf '%s\n' "${PACKAGES[@]}" | grep -qx locales || fail "deps.sh does not install the locales package"
}

language_cases() {
  RC=0 OUT="" ERR=""
  fresh_state
  # Each command of run.sh on one line, its continuations joined.
  local commands program runs line
  commands=$(sed -e ':a' -e '/\\$/{N;s/\\\n//;ba' -e '}' "$ROOT/run.sh")

  CASE="run.sh takes Chinese when --lang is not given"
  grep -qx 'LANGUAGE=chinese' <<<"$commands" || fail "run.sh does not start from LANGUAGE=chinese"
  if grep -q 'LANGUAGE=""' <<<"$commands"; then fail "run.sh still lets the language be empty"; fi

  CASE="run.sh names the language to every program it configures, on every run"
  for program in KarvelaDemoSetup simserver MakeDemoLayers; do
    runs=$(grep "^ *\"\$BIN/$program\"" <<<"$commands" || true)
    [ -n "$runs" ] || fail "run.sh does not run $program"
    while IFS= read -r line; do
      [ -n "$line" ] || continue
      if [[ $line != *'"$LANGUAGE"'* ]]; then fail "run.sh runs $program without \"\$LANGUAGE\": $line"; fi
    done <<<"$runs"
  done
  line=$(grep '^ *"\$BIN/KarvelaDemoSetup"' <<<"$commands" || true)
  [[ $line == *' "$LANGUAGE"' ]] || fail "KarvelaDemoSetup is not given \"\$LANGUAGE\" last: $line"
}

case "$GROUP" in
  install) install_cases ;;
  stamp) stamp_cases ;;
  locales) locale_cases ;;
  language) language_cases ;;
  all) install_cases; stamp_cases; locale_cases; language_cases ;;
esac
if [ $FAILED = 0 ]; then
  echo "setup.sh $GROUP: every case passed ($DEPS)"
fi
exit $FAILED
