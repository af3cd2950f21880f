#!/usr/bin/env bash
# Usage: include_check_test.sh CMAKE PYTHON CHECKER
# The include check on tiny source trees: a clean one passes; a subsystem
# including the shell, a library including one it does not link and include
# rings each fail with the file and line of the include.
set -euo pipefail
cmake=$1 python=$2 checker=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# put FILE LINE...: writes the lines into the current tree.
put() {
  local file=$tree/$1
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >"$file"
}

# new_tree NAME: the clean tree. kvo_a links kvo_b, which links kvo_c;
# src/app/ holds two libraries, the shell (kvo_app, linking kvo_a) and its
# globals (kvo_globals, linked by kvo_b). Headers without a .cpp twin belong
# to the libraries of their folder.
new_tree() {
  tree=$work/$1
  mkdir -p "$tree"
  put CMakeLists.txt \
    'cmake_minimum_required(VERSION 3.25)' \
    'project(fixture CXX)' \
    'include_directories(src)' \
    'add_library(kvo_a STATIC src/a/a.cpp)' \
    'add_library(kvo_b STATIC src/b/b.cpp src/b/b_more.cpp)' \
    'add_library(kvo_c STATIC src/c/c.cpp)' \
    'add_library(kvo_globals STATIC src/app/globals.cpp)' \
    'add_library(kvo_app STATIC src/app/shell.cpp)' \
    'add_executable(kvo src/app/main.cpp)' \
    'target_link_libraries(kvo PRIVATE kvo_app)' \
    'target_link_libraries(kvo_app PUBLIC kvo_a kvo_globals)' \
    'target_link_libraries(kvo_a PUBLIC kvo_b)' \
    'target_link_libraries(kvo_b PUBLIC kvo_c kvo_globals)'
  put src/a/a.h '#pragma once' 'int A();'
  put src/a/a.cpp '#include "a/a.h"' '#include "b/b.h"' '#include "c/c.h"' 'int A() { return B() + C(); }'
  put src/b/b.h '#pragma once' '#include "c/c.h"' 'int B();'
  put src/b/b_shared.h '#pragma once' 'int Shared();'
  put src/b/b.cpp '#include "b/b.h"' '#include "b_shared.h"' 'int B() { return C(); }'
  put src/b/b_more.cpp '#include "b/b_shared.h"' 'int Shared() { return 1; }'
  put src/c/c.h '#pragma once' '#include <string>' 'int C();'
  put src/c/c.cpp '#include "c/c.h"' 'int C() { return 3; }'
  put src/app/app_state.h '#pragma once' 'extern int appState;'
  put src/app/globals.cpp '#include "app/app_state.h"' 'int appState = 0;'
  put src/app/shell.h '#pragma once' 'int Shell();'
  put src/app/shell.cpp '#include "app/shell.h"' '#include "app/app_state.h"' '#include "a/a.h"' \
    'int Shell() { return A() + appState; }'
  put src/app/main.cpp '#include "app/shell.h"' 'int main() { return Shell(); }'
}

# run: configures the current tree and runs the check; $tree.out holds what it said.
run() {
  "$cmake" -S "$tree" -B "$tree/build" >/dev/null
  set +e
  "$python" "$checker" --cmake "$cmake" "$tree/build" >"$tree.out" 2>&1
  status=$?
  set -e
}

fail() {
  echo "FAIL: $(basename "$tree"): $*" >&2
  sed 's/^/  | /' "$tree.out" >&2
  failed=1
}

expect_fault() {
  [ "$status" = 1 ] || fail "exit status $status, not 1"
}

says() {
  grep -qF -- "$1" "$tree.out" || fail "does not say: $1"
}

new_tree clean
run
[ "$status" = 0 ] || fail "a clean tree was refused (exit $status)"

# A subsystem asking the shell: the include is named, even though kvo_b
# links the globals that define what the header declares.
new_tree shell
put src/b/b.cpp '#include "b/b.h"' '#include "app/app_state.h"' 'int B() { return C() + appState; }'
run
expect_fault
says 'src/b/b.cpp:2: includes src/app/app_state.h: only the shell'

# A header of a library that is not linked, included from a header: the
# ring it closes (a -> b -> c -> a) is named too.
new_tree unlinked
put src/a/a.cpp '#include "a/a.h"' '#include "b/b.h"' 'int A() { return B(); }'
put src/c/c.h '#pragma once' '' '#include "a/a.h"' 'int C();'
run
expect_fault
says 'src/c/c.h:3: kvo_c includes src/a/a.h of kvo_a, which it does not link'
says 'include cycle: kvo_c -> kvo_a -> kvo_b -> kvo_c'

# The globals including a header of a library that links them and asks
# them back: a ring of two through a folder that holds two libraries.
new_tree globals
put src/app/globals.cpp '#include "app/app_state.h"' '#include "b/b.h"' 'int appState = B();'
put src/b/b.cpp '#include "b/b.h"' '#include "app/app_state.h"' 'int B() { return C() + appState; }'
run
expect_fault
says 'src/app/globals.cpp:2: kvo_globals includes src/b/b.h of kvo_b, which it does not link'
says 'include cycle: kvo_globals -> kvo_b -> kvo_globals'

# Two libraries linking each other (CMake allows it for static ones) and
# including each other: nothing is unlinked, the ring is still a fault, and
# both includes are named.
new_tree linked_ring
put CMakeLists.txt "$(cat "$work/clean/CMakeLists.txt")" 'target_link_libraries(kvo_c PUBLIC kvo_b)'
put src/c/c.cpp '#include "c/c.h"' '#include "b/b_shared.h"' 'int C() { return Shared(); }'
run
expect_fault
if grep -q 'does not link' "$tree.out"; then fail "a linked include was called unlinked"; fi
says 'src/c/c.cpp:2: kvo_c includes a header of kvo_b'
says 'src/b/b.h:2: kvo_b includes a header of kvo_c'

# A folder that is no build is an error, not a pass.
mkdir -p "$work/nothing"
set +e
"$python" "$checker" --cmake "$cmake" "$work/nothing" >"$work/nothing.out" 2>&1
status=$?
set -e
[ "$status" = 2 ] || { echo "FAIL: a folder without a build gave exit $status" >&2; failed=1; }

[ "$failed" = 0 ] && echo "include check: ok"
exit "$failed"
