#!/usr/bin/env bash
# Builds the program and starts it on a demo installation under build/demo:
# four SQLite databases holding every table with some rows, made afresh at
# each start. The clearing password of the demo is DEMO.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install-deps.sh
install_missing_packages

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target varnel-pos-data varnel-pos-schema varnel-pos-password

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo/config" "$demo/data"
for db in sys app stk his; do
  build/varnel-pos-schema sqlite "$demo/data/$db.db" "$db" 25
done

cat > "$demo/config/aliases.conf" <<CONF
; The four database aliases of the demo installation.
[VarnSys]
DRIVER=QSQLITE
SERVER NAME=$demo/data/sys.db

[VarnApp]
DRIVER=QSQLITE
SERVER NAME=$demo/data/app.db

[VarnStk]
DRIVER=QSQLITE
SERVER NAME=$demo/data/stk.db

[VarnHis]
DRIVER=QSQLITE
SERVER NAME=$demo/data/his.db
CONF
# Only its owner may change it, whatever the umask.
chmod 644 "$demo/config/aliases.conf"

# The clearing password's hash (of DEMO); SQLite needs no database logins.
# The tool's prompts (on stderr) are only shown when it fails.
umask 077
if ! prompts="$(printf 'DEMO\nDEMO\n' | build/varnel-pos-password 2>&1 > "$demo/config/logins.conf")"; then
  printf '%s\n' "$prompts" >&2
  exit 1
fi
umask 022

# The program reads its two settings files beside its executable.
cp build/varnel-pos-data "$demo/varnel-pos-data"
printf '[DATABASE]\nDEFAULT=C\nDATABASE_SERVER=LOCAL\n' > "$demo/Register.ini"
printf '[GENERAL]\nSHOW_PASSWORD=T\n' > "$demo/Setup.ini"

echo "Demo installation in $demo (clearing password: DEMO)"
VARNEL_POS_CONFIG="$demo/config" exec "$demo/varnel-pos-data"
