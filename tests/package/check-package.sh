#!/usr/bin/env bash
# check-package.sh BUILD SOURCE: builds the .deb from BUILD, checks its control
# data and contents, unpacks it and runs the unpacked tool on a new demo
# database; the desktop entries must validate and lintian must report no errors.
set -euo pipefail
build="$1"; src="$2"
work="$(mktemp -d /tmp/suanpan-package.XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --build "$build" --target suanpan_package_docs >/dev/null
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log"; fail "cpack did not build the package"; }
deb="$(ls "$work"/out/suanpan_*.deb 2>/dev/null | head -n1)"
[ -n "$deb" ] || fail "no suanpan_*.deb in $work/out"
echo "package: $(basename "$deb")"

info="$(dpkg-deb -I "$deb")"
echo "$info" | grep -q '^ Package: suanpan$' || fail "control: package name"
depends="$(echo "$info" | sed -n 's/^ Depends: //p')"
for d in libqt6core6 libqt6widgets6 libqt6sql6-sqlite libqt6sql6-psql fonts-noto-cjk postgresql-client; do
  echo "$depends" | grep -q "$d" || fail "Depends lacks $d: $depends"
done

contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/suanpan ./usr/bin/suanpan-cli ./usr/bin/suanpan-designer \
         ./usr/share/applications/suanpan.desktop ./usr/share/applications/suanpan-designer.desktop \
         ./usr/share/icons/hicolor/scalable/apps/suanpan.svg ./usr/share/man/man1/suanpan-cli.1.gz \
         ./usr/share/doc/suanpan/copyright ./usr/lib/systemd/system/suanpan-backup@.service \
         ./usr/lib/systemd/system/suanpan-backup@.timer; do
  echo "$contents" | grep -q " $f\$" || fail "package lacks $f"
done

dpkg-deb -x "$deb" "$work/root"
cli="$work/root/usr/bin/suanpan-cli"
version="$("$cli" version)" || fail "unpacked suanpan-cli version failed"
echo "$version" | grep -q '^suanpan-cli [0-9]' || fail "unexpected version text: $version"
"$cli" init "sqlite:$work/demo.db" --demo >"$work/init.log" 2>&1 || { cat "$work/init.log"; fail "init --demo"; }
[ -s "$work/demo.db" ] || fail "init --demo wrote no database"
zcat "$work/root/usr/share/man/man1/suanpan-cli.1.gz" | grep -q 'bill confirm' || fail "man page lacks the bill command"

for f in "$work"/root/usr/share/applications/*.desktop; do
  desktop-file-validate "$f" || fail "desktop-file-validate $(basename "$f")"
done

# lintian: errors fail, warnings are listed.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi
echo "package ok"
