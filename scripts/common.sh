# Sourced by the other scripts: the project's root, installing Debian packages, and building a preset.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# need PACKAGE...: installs those that are missing.
need() {
  local package missing=() sudo=()
  for package; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || sudo=(sudo)
  echo "Installing ${missing[*]}" >&2
  # One unreachable package source should not stop us; the installation fails if it was needed.
  "${sudo[@]}" apt-get update -qq >&2 || true
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -qq -y --no-install-recommends "${missing[@]}" >&2
}

# configure PRESET: also installs what the preset needs.
configure() {
  need cmake ninja-build g++ pkg-config libhwy-dev libvpx-dev libgtest-dev libgmock-dev
  case $1 in
    asan | tsan | fuzz | coverage) need clang libclang-rt-14-dev llvm ;;
    arm)
      need g++-arm-linux-gnueabihf qemu-user
      "$root/scripts/arm-sysroot.sh"
      ;;
  esac
  (cd "$root" && cmake --preset "$1" >/dev/null)
}

# build PRESET [TARGET]
build() {
  configure "$1"
  (cd "$root" && cmake --build --preset "$1" --target "${2:-all}") >&2
}
