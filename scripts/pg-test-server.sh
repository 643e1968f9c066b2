#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster on 127.0.0.1 with the database PactDB and prints
# the environment the tests read:  eval "$(scripts/pg-test-server.sh start DIR)"
# Stops it again with:              scripts/pg-test-server.sh stop DIR
set -euo pipefail
cmd="$1"; dir="$2"
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
case "$cmd" in
start)
  mkdir -p "$dir"; [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
  port=$(( 20000 + RANDOM % 20000 ))
  superpw=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  userpw=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  umask 077
  echo "$superpw" > "$dir/pw"; [ "$(id -u)" -eq 0 ] && chown postgres "$dir/pw"
  as_pg "$PGBIN/initdb" -D "$dir/data" -U postgres --pwfile="$dir/pw" --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
  as_pg "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/log" -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off" -w start >/dev/null
  PGPASSWORD="$superpw" psql -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
    -c "CREATE ROLE tkw LOGIN PASSWORD '$userpw'" -c "CREATE DATABASE \"PactDB\" OWNER tkw" >/dev/null
  echo "export TKW_TEST_PG=127.0.0.1:$port TKW_TEST_PG_USER=tkw TKW_TEST_PG_PASSWORD=$userpw"
  ;;
stop)
  as_pg "$PGBIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
esac
