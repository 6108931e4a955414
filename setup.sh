#!/usr/bin/env bash
# One-step setup on Debian 12: installs every dependency, fetches the ONNX Runtime
# package, then configures and builds. Safe to run again; a ready machine is a quick no-op.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# --- Debian packages: the one list lives in deps/apt-packages.txt ---
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' deps/apt-packages.txt | grep -v '^$')
command -v npm >/dev/null 2>&1 || wanted+=(npm)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -q
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# --- ONNX Runtime from the npm registry, unpacked outside git and checked ---
# shellcheck source=deps/onnxruntime.env
. deps/onnxruntime.env
ort_dir="$root/.deps/onnxruntime"
ort_ok() {
  [ -f "$ort_dir/lib/libonnxruntime.so" ] && [ -f "$ort_dir/include/onnxruntime_c_api.h" ] &&
    echo "$ORT_LIB_SHA256  $ort_dir/lib/libonnxruntime.so" | sha256sum -c --status &&
    echo "$ORT_HEADER_SHA256  $ort_dir/include/onnxruntime_c_api.h" | sha256sum -c --status
}
if ! ort_ok; then
  echo "setup: fetching $ORT_NPM_PACKAGE"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "$ORT_NPM_PACKAGE" >/dev/null && tar xzf ./*.tgz)
  rm -rf "$ort_dir.new" && mkdir -p "$ort_dir.new/lib" "$ort_dir.new/include"
  cp "$tmp/package/$ORT_LIB_PATH" "$ort_dir.new/lib/libonnxruntime.so"
  cp "$tmp/package/$ORT_HEADER_DIR"/onnxruntime_c_api.h "$ort_dir.new/include/"
  rm -rf "$ort_dir" && mv "$ort_dir.new" "$ort_dir"
  ort_ok || { echo "setup: ONNX Runtime files do not match the pinned SHA-256" >&2; exit 1; }
fi

# --- configure and build ---
build_type=${BUILD_TYPE:-RelWithDebInfo}
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type"
fi
cmake --build build
