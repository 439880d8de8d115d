#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the reader need, and any further packages
# named as arguments (scripts/fuzz.sh asks for clang this way).
# Idempotent: packages already present are not touched, and apt runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libbz2-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  # Qt's own texts (message box buttons, file dialogs) in the interface language (ui/qttranslations.h)
  qt6-translations-l10n
  libfreetype-dev fonts-hanazono fonts-noto-cjk
  # the faces that stand in for the Windows faces the styles name (ui/fontsubstitutes.cpp)
  fonts-arphic-ukai fonts-dejavu-core
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
