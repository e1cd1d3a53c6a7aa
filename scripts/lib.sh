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

# Apt's own output, kept out of the terminal.
packages_log="$build_dir/logs/packages.log"

# apt_install PACKAGE...: installs them, through sudo when not root, and
# never removes a package to do it (--no-remove): where apt would have to,
# it changes nothing and one line names the conflict and what to do. Apt's
# output goes to $packages_log; the terminal gets one line.
apt_install() {
  local sudo="" shown="${packages_log#"$root"/}" status=0 output
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "cannot install $*: not root and no sudo; as root: apt-get install $*" >&2
      return 1
    fi
    sudo="sudo"
  fi
  mkdir -p "$(dirname "$packages_log")"
  echo "Installing Debian packages: $* (apt's output in $shown)" >&2
  output="$(mktemp)"
  {
    if [[ " $*" == *":arm64"* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
      $sudo dpkg --add-architecture arm64
    fi
    $sudo apt-get update -qq &&
      $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-remove --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "$@"
  } >"$output" 2>&1 || status=$?
  cat "$output" >>"$packages_log"
  [ "$status" -eq 0 ] || apt_refusal "$output" "$*" >&2
  rm -f "$output"
  return "$status"
}

# apt_refusal LOG PACKAGES: one line on why apt did not install them: the
# packages it would have had to remove, or its last error.
apt_refusal() {
  local removed
  removed="$(awk '/^The following packages will be REMOVED:/ { listed = 1; next }
                  listed && /^  / { printf "%s", $0; next } { listed = 0 }' "$1" | tr -s ' ' | sed 's/^ //')"
  if [ -n "$removed" ]; then
    echo "cannot install $2: they conflict with $removed, installed here, which apt would have to remove;" \
      "nothing was changed (to choose for yourself: apt-get install $2)"
  else
    echo "cannot install $2: $(grep '^E: ' "$1" | tail -n 1 | sed 's/^E: //') (apt's output in ${packages_log#"$root"/})"
  fi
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
