# Shared by the scripts: install what the build needs, then configure and
# build with the dev preset into build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"

install_packages() {
  local wanted missing=() pkg
  wanted=$(cat "$root"/scripts/deps/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
  for pkg in $wanted; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing Debian packages: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# configure_and_build [TARGET...]: everything, or only the targets named.
configure_and_build() {
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  (cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev -j "$(nproc)" "${targets[@]}")
}

# The dev build's whole suite.
ctest_dev() {
  (cd "$root" && ctest --preset dev -j "$(nproc)")
}
