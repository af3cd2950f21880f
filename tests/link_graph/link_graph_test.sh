#!/usr/bin/env bash
# Usage: link_graph_test.sh CMAKE PYTHON CHECKER
set -euo pipefail
cmake=$1 python=$2 checker=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# project NAME EDGES...: static libraries kvo_a, kvo_b, kvo_c with the given
# "from:to" links, configured with its graph written to $work/NAME.dot.
project() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  {
    echo 'cmake_minimum_required(VERSION 3.25)'
    echo "project($name C)"
    echo 'file(WRITE ${CMAKE_BINARY_DIR}/one.c "int one(void) { return 1; }\n")'
    for lib in kvo_a kvo_b kvo_c; do echo "add_library($lib STATIC \${CMAKE_BINARY_DIR}/one.c)"; done
    echo 'add_executable(kvo_program ${CMAKE_BINARY_DIR}/one.c)'
    echo 'target_link_libraries(kvo_program PRIVATE kvo_a)'
    for edge in "$@"; do echo "target_link_libraries(${edge%%:*} PUBLIC ${edge##*:})"; done
  } >"$work/$name/CMakeLists.txt"
  "$cmake" -S "$work/$name" -B "$work/$name/build" --graphviz="$work/$name.dot" >/dev/null
}

project line kvo_a:kvo_b kvo_b:kvo_c kvo_a:kvo_c
project ring kvo_a:kvo_b kvo_b:kvo_c kvo_c:kvo_a
project pair kvo_a:kvo_b kvo_b:kvo_c kvo_c:kvo_b

"$python" "$checker" "$work/line.dot" >/dev/null || { echo "FAIL: a graph without a cycle was refused" >&2; exit 1; }
for name in ring pair; do
  if "$python" "$checker" "$work/$name.dot" 2>"$work/$name.err"; then
    echo "FAIL: the cycle of $name was not found" >&2
    exit 1
  fi
  grep -q 'kvo_b' "$work/$name.err" || { echo "FAIL: $name: the cycle is not named: $(cat "$work/$name.err")" >&2; exit 1; }
done
# A graph with no kvo_ library at all is an error, not a pass.
echo 'digraph "x" { }' >"$work/empty.dot"
if "$python" "$checker" "$work/empty.dot" 2>/dev/null; then echo "FAIL: an empty graph passed" >&2; exit 1; fi
echo "link graph check: ok"
