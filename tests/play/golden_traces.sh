#!/usr/bin/env bash
# Plays every entry of expected/traces.list with kvo-trace and compares the
# trace with expected/NAME.trace byte for byte; a difference is a change of
# the game's behaviour. With --update the expected traces are rewritten.
# Usage: golden_traces.sh KVO_TRACE GAME_DIR [--update]
set -uo pipefail
tool=$1
game=$2
update=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/expected
fixtures=$(cd "$here/../chart/fixtures" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
count=0
while read -r name args; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  args=${args//@DEMO@/$game/demo}
  args=${args//@FIXTURES@/$fixtures}
  args=${args//@EXPECTED@/$expected}
  # shellcheck disable=SC2086
  if ! "$tool" $args >"$out/$name.trace" 2>"$out/$name.err"; then
    echo "FAIL $name: kvo-trace failed: $(cat "$out/$name.err")"
    failed=1
    continue
  fi
  count=$((count + 1))
  if [[ "$update" == --update ]]; then
    cp "$out/$name.trace" "$expected/$name.trace"
  elif ! diff -u "$expected/$name.trace" "$out/$name.trace" >"$out/$name.diff"; then
    echo "FAIL $name: the trace differs from expected/$name.trace"
    head -40 "$out/$name.diff"
    failed=1
  fi
done <"$expected/traces.list"
[[ $count -gt 0 ]] || { echo "no traces were played"; exit 1; }
[[ $failed -eq 0 ]] && echo "$count traces as expected"
exit $failed
