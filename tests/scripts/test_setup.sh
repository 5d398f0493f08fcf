#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/setup's plan, run against stand-ins for dpkg-query and apt-get: run-only mode plans
# no test package, --test adds them, a plan in which apt would remove a package is refused,
# and nothing is installed then.
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin"
# dpkg-query: the packages named in $work/installed are installed, the others unknown.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
shift 2
known=" $(tr '\n' ' ' <"$FAKE_ROOT/installed") "
for p in "$@"; do
  [[ $known == *" $p "* ]] && echo "$p install ok installed"
done
exit 0
STUB
# apt-get: -s prints the plan (every package Inst, and Remv for $FAKE_REMOVES); a real
# install is logged, so the test can see that none happened.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_ROOT/apt.log"
case " $* " in
  *" -s "*)
    for r in ${FAKE_REMOVES:-}; do echo "Remv $r [1.0]"; done
    for a in "$@"; do case "$a" in -*|install) ;; *) echo "Inst $a (1.0 Debian:12)";; esac; done ;;
  *" update "*) ;;
  *" install "*) echo "installed" >>"$FAKE_ROOT/installs" ;;
esac
STUB
chmod +x "$work/bin/"*
: >"$work/installed"
export PATH="$work/bin:$PATH" FAKE_ROOT="$work"

run_setup() { "$setup" "$@" 2>&1; }

# 1. Run-only plan: the build and run packages, none of the tests' servers or peers.
out=$(run_setup --dry-run) || fail "dry run failed: $out"
for p in cmake qt6-base-dev libpulse0 regina-rexx wamerican; do
  grep -qw -- "$p" <<<"$out" || fail "run plan lacks $p: $out"
done
for p in pulseaudio xvfb openbox xterm aspell hunspell at-spi2-core libgtest-dev; do
  ! grep -qw -- "$p" <<<"$out" || fail "run plan installs test package $p: $out"
done
[ "$(wc -l <<<"$out")" -eq 1 ] || fail "the plan is not one line: $out"
grep -q '(sound)' <<<"$out" || fail "the plan does not say why: $out"

# 2. --test adds the tests' packages; nothing listed twice.
out=$(run_setup --test --dry-run) || fail "test dry run failed: $out"
for p in pulseaudio xvfb aspell libgtest-dev; do
  grep -qw -- "$p" <<<"$out" || fail "test plan lacks $p: $out"
done
dups=$(sed -e 's/^setup: would install //' -e 's/([^)]*)//g' <<<"$out" | tr ' ;' '\n\n' |
  grep -v '^$' | sort | uniq -d)
[ -z "$dups" ] || fail "listed twice: $dups"

# 3. Installed packages are left out; with everything installed there is nothing to do.
echo cmake >"$work/installed"
out=$(run_setup --dry-run)
! grep -qw cmake <<<"$out" || fail "installed cmake planned again: $out"

# 4. A plan in which apt would remove a package is refused, and nothing is installed.
export FAKE_REMOVES="pipewire-pulse"
if out=$(run_setup --test); then fail "a removing plan was accepted: $out"; fi
grep -q "refusing.*pipewire-pulse" <<<"$out" || fail "no refusal naming the package: $out"
[ ! -e "$work/installs" ] || fail "packages were installed despite the refusal"

# 5. Unknown arguments are refused.
if out=$(run_setup --bogus); then fail "unknown argument accepted"; fi
grep -q "unknown argument" <<<"$out" || fail "no message for an unknown argument: $out"
echo "setup plan: all cases passed"
