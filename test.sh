#!/usr/bin/env bash
# Builds the program and runs the tests: a private Firebird server on loopback
# is started for them and stopped again at the end, whatever the outcome.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install-deps.sh
install_missing_packages

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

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

ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
