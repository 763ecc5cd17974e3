# Shared set-up of ./run and ./test: installs the Debian packages the build
# needs when they are missing, then configures and builds into build/.
# Sourced, not run.

quorvex_packages=(
  build-essential   # g++ and make
  cmake
  pkg-config
  libgtest-dev      # GoogleTest
  libgmock-dev
  libbenchmark-dev  # Google Benchmark
  libncurses-dev    # ncursesw for the terminal display
  libchafa-dev      # charts shown on the terminal
  libglib2.0-dev    # what libchafa's headers need
  libpng-dev        # charts written as PNG
  netpbm            # the tests check bitmap files with pnmfile and pamfile
  tmux              # the terminal smoke test drives a real terminal
)

quorvex_missing_packages() {
  local missing=() p
  for p in "${quorvex_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]}"
}

quorvex_setup() {
  local root missing sudo=""
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  missing=$(quorvex_missing_packages)
  if [ -n "$missing" ]; then
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing missing packages: $missing" >&2
    $sudo apt-get update -qq >&2 || return 1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >&2 || return 1
  fi
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
  cmake --build "$root/build" -j "$(nproc)" >&2 || return 1
}
