# Shared by run.sh and test.sh: package install and build helpers.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
JOBS="$(nproc 2>/dev/null || echo 2)"

# ccache shares compiled objects between builds and between clones of the repository
# (compile commands name no folder of the checkout). The cache stays in the user's cache
# folder from one run to the next.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# Debian packages the build, the tests and the program need.
QV_PACKAGES=(cmake ninja-build g++ ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
             libwxgtk3.2-dev portaudio19-dev libsndfile1-dev xvfb xauth locales iproute2 util-linux
             netcat-openbsd libx11-dev openbox)

qv_install_packages() {
  local missing=()
  for p in "${QV_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "== Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

qv_ensure_locales() {
  local need=0
  for l in de_DE.utf8 en_US.utf8; do
    locale -a 2>/dev/null | grep -qix "$l" || need=1
  done
  if [ $need -eq 1 ]; then
    echo "== Generating locales de_DE.UTF-8 and en_US.UTF-8"
    $SUDO sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/; s/^# *(en_US\.UTF-8 UTF-8)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen || echo 'en_US.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
}

# The main tree: optimised enough for the streaming tests, quick to compile, asserts kept.
QV_MAIN_FLAGS=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1)

# The tree under AddressSanitizer + UBSan: unoptimised (quicker to build there), line
# tables only for the sanitizers' stack traces.
QV_ASAN_FLAGS=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DQV_SANITIZE=address)
# The tree under ThreadSanitizer: -O1 as it asks, line tables.
QV_TSAN_FLAGS=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1" -DQV_SANITIZE=thread)

# qv_build DIR [cmake args...]
qv_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j "$JOBS"
}

# Seconds since the epoch, and a duration as "12m 34s".
qv_now() { date +%s; }
qv_span() { local s=$(( $2 - $1 )); printf '%dm %02ds' $(( s / 60 )) $(( s % 60 )); }
