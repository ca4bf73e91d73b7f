#!/usr/bin/env bash
# Sets up, builds and runs every test: SQLite and PostgreSQL suites, GUI tests
# headless, and the damaged-file tests of the report engine under AddressSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"

pgdir="$(mktemp -d /tmp/suanpan-pg.XXXXXX)"
chmod 755 "$pgdir"
port=$(( 20000 + RANDOM % 20000 ))
cleanup() { "$root/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$pgdir"; }
trap cleanup EXIT
"$root/scripts/pg-cluster.sh" start "$pgdir" "$port"

export SUANPAN_TEST_PG_URI="postgresql://suanpan:suanpan@127.0.0.1:$port/postgres"
export SUANPAN_REQUIRE_PG=1
export QT_QPA_PLATFORM=offscreen

build="${SUANPAN_BUILD_DIR:-$root/build}"
# The report engine's damaged-file tests carry the label "asan": they are built
# with AddressSanitizer inside the normal build and run here with the rest.
ctest --test-dir "$build" --output-on-failure -j 2
