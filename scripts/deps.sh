# Sourced by the scripts: installs what the build needs on Debian, or says what is missing.
USBSOURCE_PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libmount-dev libblkid-dev libxxhash-dev libsqlite3-dev libcli11-dev libfmt-dev nlohmann-json3-dev
  libexiv2-dev binutils libcpp-httplib-dev libturbojpeg0-dev"

ensure_packages() {
    missing=""
    for package in $USBSOURCE_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $package"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing >/dev/null
    else
        echo "missing packages:$missing" >&2
        echo "install them with: sudo apt-get install$missing" >&2
        exit 1
    fi
}
