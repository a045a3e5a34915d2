#!/usr/bin/env bash
# Private Firebird 3.0 server for the test suite.
#
#   firebird-server.sh start     DIR         start a server whose files all live in DIR
#   firebird-server.sh create-db DIR FILE    create FILE as SYSDBA, then run SQL from stdin on it
#   firebird-server.sh sql       DIR FILE USER   run SQL from stdin on FILE as USER, print output
#   firebird-server.sh stop      DIR         stop the server started in DIR (no-op if not running)
#
# The instance has its own configuration, security database, users, lock
# directory, port (127.0.0.1 only) and log; the system Firebird service and its
# security database are never used. Passwords are random, are written only to
# DIR/server.conf (mode 600) and reach isql on stdin, never via argv or env.
set -euo pipefail
umask 077

PKG=/usr/lib/x86_64-linux-gnu/firebird/3.0   # Debian firebird3.0 package files
FBSERVER=/usr/sbin/firebird
ISQL=isql-fb
PKG_LOGDIR=/var/log/firebird   # log directory compiled into the Debian build
USERS=(SYSDBA ZEVDBA SYSUSR APPUSR STKUSR)

die() { echo "firebird-server.sh: $*" >&2; exit 1; }

# isql reading the script on stdin; exits non-zero on the first failing statement.
isql() { "${FB[@]}" "${PRIV[@]}" "$ISQL" -q -bail -merge "$@"; }

# ini_get SECTION KEY: value from DIR/server.conf.
ini_get() {
    local v
    v=$(awk -F' = ' -v s="[$1]" -v k="$2" \
        '/^\[/ { in_s = ($0 == s); next } in_s && $1 == k { print $2; exit }' "$DIR/server.conf")
    [[ -n $v ]] || die "no $2 in [$1] of $DIR/server.conf"
    printf '%s' "$v"
}

# 20 random alphanumeric characters (15 random bytes, base64 without + and /).
random_password() { head -c 15 /dev/urandom | base64 | tr '+/' 'xy'; }

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# listens PID PORT: PID itself holds the listening socket on 127.0.0.1:PORT.
listens() {
    local inode fd
    while read -r inode; do
        for fd in "/proc/$1/fd/"*; do
            [[ $(readlink "$fd") == "socket:[$inode]" ]] && return 0
        done
    done < <(awk -v a="$(printf '0100007F:%04X' "$2")" '$2 == a && $4 == "0A" { print $10 }' /proc/net/tcp)
    return 1
}

# PID of the server started in DIR, if it is still alive (not a zombie, and
# really ours: a recycled PID would not carry FIREBIRD=DIR in its environment).
server_pid() {
    local pid
    pid=$(cat "$DIR/server.pid" 2>/dev/null) || return 1
    [[ $pid =~ ^[0-9]+$ && -r /proc/$pid/environ ]] || return 1
    [[ $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) != Z ]] || return 1
    { tr '\0' '\n' < "/proc/$pid/environ"; } 2>/dev/null | grep -qxF "FIREBIRD=$DIR" || return 1
    echo "$pid"
}

show_logs() {
    local f
    for f in "$DIR/firebird.log" "$DIR/server.out"; do
        if [[ -s $f ]]; then echo "----- $f" >&2; cat "$f" >&2; fi
    done
}

write_firebird_conf() {
    cat > "$DIR/firebird.conf" <<EOF
# Private test instance; see tests/support/firebird-server.sh
RemoteServicePort = $1
RemoteBindAddress = 127.0.0.1
ServerMode = Super
SecurityDatabase = $DIR/security3.fdb
AuthServer = Srp256, Srp
AuthClient = Srp256, Srp
UserManager = Srp
WireCrypt = Enabled
TempDirectories = $DIR/tmp
EOF
}

# Run the server in the background, in its own session. setsid does not fork
# here (a background job is no group leader) and the rest exec, so $! ends up
# being the server's own PID.
launch() {
    "${FB[@]}" setsid "${PRIV[@]}" "$FBSERVER" </dev/null >>"$DIR/server.out" 2>&1 &
    echo $! > "$DIR/server.pid"
    disown
}

cmd_start() {
    ln -s "$PKG/plugins" "$PKG/intl" "$DIR/"
    cp "$PKG/firebird.msg" "$PKG/plugins.conf" "$DIR/"
    ln -s log/firebird3.0.log "$DIR/firebird.log"
    # The security database may only be opened by the server itself.
    printf 'security.db = %s/security3.fdb\n{\n\tRemoteAccess = false\n}\n' "$DIR" > "$DIR/databases.conf"
    write_firebird_conf 0

    # A fresh security database (rather than a copy of the package's) carries
    # no users or password hashes from the machine. The Srp plugin creates its
    # tables on first use; the embedded engine needs no password.
    declare -A pw
    local u sql="CREATE DATABASE '$DIR/security3.fdb' USER 'SYSDBA';"$'\n'
    for u in "${USERS[@]}"; do
        pw[$u]=$(random_password)
        sql+="CREATE OR ALTER USER $u PASSWORD '${pw[$u]}' USING PLUGIN Srp;"$'\n'
    done
    local out; out=$(printf '%sCOMMIT;\n' "$sql" | isql -user SYSDBA) \
        || { echo "$out" >&2; die "could not create the security database"; }
    chmod 600 "$DIR/security3.fdb"

    # A free port is only a guess until our server has bound it. Firebird keeps
    # retrying a busy port rather than exiting, so when another process wins the
    # race, kill ours and try another port.
    local port attempt i pid state=none
    for attempt in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 12000))   # below the kernel's ephemeral range
        port_in_use "$port" && continue
        write_firebird_conf "$port"
        launch
        pid=$(cat "$DIR/server.pid") state=timeout
        for ((i = 0; i < 100; i++)); do   # 100 x 0.2 s
            sleep 0.2
            if ! server_pid >/dev/null; then state=exited; break; fi
            if listens "$pid" "$port"; then state=up; break; fi
            if port_in_use "$port"; then state=taken; break; fi
        done
        case $state in
            up)      break ;;
            taken)   kill -KILL "$pid" || true; echo "firebird-server.sh: port $port taken, retrying" >&2 ;;
            exited)  echo "firebird-server.sh: server exited (attempt $attempt)" >&2 ;;
            timeout) kill -KILL "$pid" || true; show_logs
                     die "server did not listen on 127.0.0.1:$port within 20 s" ;;
        esac
    done
    [[ $state == up ]] || { show_logs; die "could not start the Firebird server"; }

    {
        printf '[SERVER]\nHOST = 127.0.0.1\nPORT = %s\nDIR = %s\n[USERS]\n' "$port" "$DIR"
        for u in "${USERS[@]}"; do printf '%s = %s\n' "$u" "${pw[$u]}"; done
    } > "$DIR/server.conf"
    chmod 600 "$DIR/server.conf"
    echo "Firebird listening on 127.0.0.1:$port (pid $pid), settings in $DIR/server.conf"
}

# connect_sql FILE USER [create]: the CONNECT / CREATE DATABASE line for stdin.
connect_sql() {
    local port pass
    port=$(ini_get SERVER PORT)
    pass=$(ini_get USERS "$2")
    local url="127.0.0.1/$port:$1"
    if [[ ${3:-} == create ]]; then
        printf "CREATE DATABASE '%s' USER '%s' PASSWORD '%s' DEFAULT CHARACTER SET UTF8;\n" "$url" "$2" "$pass"
    else
        printf "CONNECT '%s' USER '%s' PASSWORD '%s';\n" "$url" "$2" "$pass"
    fi
}

cmd_create_db() {
    [[ $1 == /* ]] || die "database path must be absolute: $1"
    server_pid >/dev/null || die "no server running in $DIR"
    [[ ! -e $1 ]] || die "database already exists: $1"
    { connect_sql "$1" SYSDBA create; cat; printf '\nCOMMIT;\n'; } | isql && return 0
    # Leave no half-built database behind (DDL before the error was committed).
    { connect_sql "$1" SYSDBA; echo 'DROP DATABASE;'; } | isql >/dev/null 2>&1 || true
    die "creating $1 failed"
}

cmd_sql() {
    server_pid >/dev/null || die "no server running in $DIR"
    { connect_sql "$1" "$2"; cat; printf '\nCOMMIT;\n'; } | isql
}

cmd_stop() {
    local pid i
    pid=$(server_pid) || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do   # 50 x 0.2 s
        server_pid >/dev/null || return 0
        sleep 0.2
    done
    echo "firebird-server.sh: server $pid ignored SIGTERM, killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
}

usage() { sed -n '4,7s/^# //p' "$0" >&2; exit 2; }

case ${1:-}:$# in start:2 | create-db:3 | sql:4 | stop:2) ;; *) usage ;; esac
DIR=$2
if [[ $1 == start ]]; then
    [[ ! -e $DIR || -z $(ls -A "$DIR") ]] || die "$DIR exists and is not empty"
    mkdir -p "$DIR"/{lock,log,tmp}
fi
[[ -d $DIR ]] || { [[ $1 == stop ]] && exit 0; die "no such directory: $DIR"; }
DIR=$(cd "$DIR" && pwd)

# Every Firebird program run from here on sees only DIR's configuration.
FB=(env -u ISC_USER -u ISC_PASSWORD "FIREBIRD=$DIR" "FIREBIRD_LOCK=$DIR/lock" "FIREBIRD_TMP=$DIR/tmp")
# Firebird (server and client library) logs to the compiled-in $PKG_LOGDIR. Where
# a private mount namespace can be had, Firebird programs run in one with DIR/log
# bound over that directory, so the system's log is never written.
PRIV=()
if [[ $1 != stop && -d $PKG_LOGDIR && -d $DIR/log ]]; then
    ns=(unshare --mount)
    [[ $EUID -eq 0 ]] || ns=(unshare --map-root-user --mount)
    if "${ns[@]}" mount --bind "$DIR/log" "$PKG_LOGDIR" 2>/dev/null; then
        # shellcheck disable=SC2016  # expanded by that sh
        PRIV=("${ns[@]}" sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$DIR/log" "$PKG_LOGDIR")
    elif [[ -w $PKG_LOGDIR ]]; then
        echo "firebird-server.sh: warning: no mount namespace, Firebird logs to $PKG_LOGDIR" >&2
    fi
fi

case $1 in
    start)     cmd_start ;;
    create-db) cmd_create_db "$3" ;;
    sql)       cmd_sql "$3" "$4" ;;
    stop)      cmd_stop ;;
esac
