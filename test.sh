#!/usr/bin/env bash
# Builds the program and runs the tests: a private Firebird server on loopback
# is started for them and stopped again at the end, whatever the outcome.
#
#   ./test.sh [--sanitize] [ctest arguments...]
#
# --sanitize builds into build-sanitize/ with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the same tests there. Both builds treat
# compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install-deps.sh
install_missing_packages

builddir=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  shift
  builddir=build-sanitize
  options+=(-DVARNEL_SANITIZE=ON)
  # Every error a sanitizer finds ends the process with a report. The leak
  # check at exit stays off: its stop-the-world pass has crashed while the
  # Firebird client's threads were winding down, failing a passing test.
  export ASAN_OPTIONS="detect_leaks=0:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
fi

cmake -S . -B "$builddir" "${options[@]}" >/dev/null
cmake --build "$builddir" -j"$(nproc)"

fbdir="$(mktemp -d "${TMPDIR:-/tmp}/varnel-test-fb.XXXXXX")"
cleanup() {
  bash tests/support/firebird-server.sh stop "$fbdir/server" || true
  rm -rf "$fbdir"
}
trap cleanup EXIT

if bash tests/support/firebird-server.sh start "$fbdir/server"; then
  export VARNEL_TEST_FIREBIRD="$fbdir/server/server.conf"
elif [ "${CI:-}" = "true" ]; then
  echo "test.sh: the test Firebird server did not start; under CI=true that is a failure" >&2
  exit 1
else
  echo "test.sh: no test Firebird server; the Firebird tests will be skipped" >&2
fi

ctest --test-dir "$builddir" --output-on-failure -j"$(nproc)" "$@"
