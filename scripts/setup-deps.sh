#!/usr/bin/env bash
# Installs the Debian packages the build, the client and the tests need.
# Does nothing when everything is already there.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config ccache
      qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev qt6-translations-l10n
      libxlsxwriter-dev libminizip-dev libsqlite3-dev libpq-dev libicu-dev zlib1g-dev libssl-dev fonts-noto-cjk fonts-liberation2 unzip poppler-utils
      postgresql postgresql-client
      dpkg-dev lintian desktop-file-utils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
