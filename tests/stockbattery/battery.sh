#!/usr/bin/env bash
# The stock battery. "short" (the default) runs tst_stockbattery as the test
# command does, "full" runs bench_stockbattery with 8 clients x 250 cycles,
# 50 SQLite kills and 5 PostgreSQL stops and prints its figures. Both start
# their own throwaway PostgreSQL cluster for the crash rounds; the short run
# uses SUANPAN_TEST_PG_URI for the rest, or a second throwaway cluster when it
# is not set.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${SUANPAN_BUILD_DIR:-$root/build}"
setting="${1:-short}"
export QT_QPA_PLATFORM=offscreen
case "$setting" in
  short)
    cmake --build "$build" --target tst_stockbattery -j 2 >/dev/null
    if [ -z "${SUANPAN_TEST_PG_URI:-}" ]; then
      pgdir="$(mktemp -d /tmp/suanpan-battery.XXXXXX)"; chmod 755 "$pgdir"
      port=$(( 20000 + RANDOM % 20000 ))
      trap '"$root/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$pgdir"' EXIT
      "$root/scripts/pg-cluster.sh" start "$pgdir" "$port"
      export SUANPAN_TEST_PG_URI="postgresql://suanpan:suanpan@127.0.0.1:$port/postgres"
    fi
    SUANPAN_REQUIRE_PG=1 "$build/tests/tst_stockbattery"
    ;;
  full)
    cmake --build "$build" --target bench_stockbattery -j 2 >/dev/null
    "$build/bench/bench_stockbattery"
    ;;
  *)
    echo "usage: $0 [short|full]" >&2; exit 2
    ;;
esac
