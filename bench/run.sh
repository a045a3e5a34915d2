#!/usr/bin/env bash
# Benchmark of a full clearing run (every group and the box, real 500 ms
# pauses) on SQLite and on a private Firebird server, each table holding
# ROWS rows (default 10000):  bench/run.sh [--rows N] [--no-pause]
set -euo pipefail
cd "$(dirname "$0")/.."
rows=10000
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows="$2"; shift 2 ;;
    --no-pause) extra+=(--no-pause); shift ;;
    *) echo "usage: bench/run.sh [--rows N] [--no-pause]" >&2; exit 2 ;;
  esac
done
source tools/install-deps.sh
install_missing_packages
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target clearing_bench varnel-pos-schema >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/varnel-bench.XXXXXX")"
trap 'bash tests/support/firebird-server.sh stop "$work/fb" || true; rm -rf "$work"' EXIT
umask 077

write_aliases() { # driver, server-name prefix, suffix
  for pair in Sys:sys App:app Stk:stk His:his; do
    printf '[Varn%s]\nDRIVER=%s\nSERVER NAME=%s%s%s\n\n' "${pair%%:*}" "$1" "$2" "${pair##*:}" "$3"
  done
}

echo "== SQLite, $rows rows per table"
mkdir -p "$work/sqlite/config"
for db in sys app stk his; do build/varnel-pos-schema sqlite "$work/sqlite/$db.db" "$db" "$rows"; done
write_aliases QSQLITE "$work/sqlite/" .db > "$work/sqlite/config/aliases.conf"
VARNEL_POS_CONFIG="$work/sqlite/config" build/bench/clearing_bench "${extra[@]}"

echo "== Firebird, $rows rows per table"
bash tests/support/firebird-server.sh start "$work/fb" >/dev/null
port=$(sed -n 's/^PORT = //p' "$work/fb/server.conf")
for db in sys app stk his; do
  build/varnel-pos-schema firebird "$db" "$rows" ZEVDBA | bash tests/support/firebird-server.sh create-db "$work/fb" "$work/fb/$db.fdb" >/dev/null
done
mkdir -p "$work/fb/config"
write_aliases QIBASE "127.0.0.1/$port:$work/fb/" .fdb > "$work/fb/config/aliases.conf"
zev=$(sed -n 's/^ZEVDBA = //p' "$work/fb/server.conf")
sys=$(sed -n 's/^SYSDBA = //p' "$work/fb/server.conf")
printf '[VaDataSys]\nPASSWORD = %s\n[VaDataApp]\nPASSWORD = %s\n[VaDataStk]\nPASSWORD = %s\n[VaDataHis]\nPASSWORD = %s\n' \
  "$zev" "$zev" "$zev" "$sys" > "$work/fb/config/logins.conf"
VARNEL_POS_CONFIG="$work/fb/config" build/bench/clearing_bench "${extra[@]}"
