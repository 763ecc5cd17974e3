# Shared set-up of ./run, ./test, .ci/run and tools/sanitized-test: installs
# the Debian packages the build needs when they are missing, then configures
# and builds into build/ (or the caller's build directory). Sourced, not run.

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
  libboost-dev      # Boost.Math: Student's t of the regression's statistics
  netpbm            # the tests check bitmap files with pnmfile and pamfile
  tmux              # the terminal smoke test drives a real terminal
  strace            # the save tests kill a run at each step of a save
  r-base-core       # the CSV tests read Quorvex's CSV back with R's read.csv
  python3           # ... and with Python's csv module (/usr/bin/python3)
  libxml2-utils     # the tests validate the charts' SVG files with xmllint
  librsvg2-bin      # the tests render an SVG chart with rsvg-convert
  gnuplot-nox       # the chart benchmark draws the same points with gnuplot
  clang-format      # CI checks the format of the C++ files a change touches
  clang-tidy        # CI runs the checks of .clang-tidy
)

quorvex_missing_packages() {
  local installed p
  # One query for all of them; a package dpkg does not know is missing too.
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${quorvex_packages[@]}" 2>/dev/null |
    awk '/ install ok installed$/ {print $1}')
  for p in "${quorvex_packages[@]}"; do
    grep -qx "$p" <<<"$installed" || echo "$p"
  done
}

# Installs the packages of the list that are missing.
quorvex_install_missing_packages() {
  local missing sudo=""
  missing=$(quorvex_missing_packages | tr '\n' ' ')
  if [ -n "${missing// /}" ]; then
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing missing packages: $missing" >&2
    $sudo apt-get update -qq >&2 || return 1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >&2 || return 1
  fi
}

# quorvex_build DIRECTORY JOBS: builds a configured build directory. The
# build's output is shown only when it built something or failed: an
# up-to-date build stays quiet.
quorvex_build() {
  local log status=0
  log=$(cmake --build "$1" -j "$2" 2>&1) || status=$?
  if [ "$status" -ne 0 ] || grep -qvE '^\[ *[0-9]+%\] Built target ' <<<"$log"; then
    printf '%s\n' "$log" >&2
  fi
  return "$status"
}

# Configures build/ once (the build configures again by itself when the
# build files change) and builds it.
quorvex_setup() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  quorvex_install_missing_packages || return 1
  if [ ! -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
  fi
  quorvex_build "$root/build" "$(nproc)"
}
