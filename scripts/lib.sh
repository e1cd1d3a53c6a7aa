# Shared by the scripts: install what the build needs, then configure and
# build with the dev preset into build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"

# install_packages [PART...]: the Debian packages of the parts named
# (scripts/deps/PART.txt), or of every part. A package named NAME:arm64 is
# the arm64 architecture's, which dpkg is told about first.
install_packages() {
  local files=() wanted missing=() pkg part
  if [ $# -eq 0 ]; then
    files=("$root"/scripts/deps/*.txt)
  else
    for part in "$@"; do files+=("$root/scripts/deps/$part.txt"); done
  fi
  wanted=$(cat "${files[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
  for pkg in $wanted; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  apt_install "${missing[@]}"
}

# apt_install PACKAGE...: installs them, through sudo when not root.
apt_install() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [[ " $*" == *":arm64"* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
  fi
  echo "Installing Debian packages: $*" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "$@" >&2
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
