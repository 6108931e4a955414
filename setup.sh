#!/usr/bin/env bash
# One-step setup on Debian 12: installs every dependency, fetches the ONNX Runtime
# package, the Basic Pitch graph model and TensorFlow.js, then configures and builds.
# Safe to run again; a ready machine is a quick no-op.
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

# --- npm packages, unpacked outside git (in .deps/) and checked against pinned digests ---
sha_ok() { echo "$1  $2" | sha256sum -c --status 2>/dev/null; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# npm_unpack <package>: leaves the package's files in $tmp/<package name>/package
npm_unpack() {
  echo "setup: fetching $1"
  local into="$tmp/$(echo "$1" | tr '/@' '__')"
  mkdir -p "$into" && (cd "$into" && npm pack --silent "$1" >/dev/null && tar xzf ./*.tgz)
  unpacked="$into/package"
}

# ONNX Runtime: the library and the C API header with the two headers it includes.
# shellcheck source=deps/onnxruntime.env
. deps/onnxruntime.env
ort_dir="$root/.deps/onnxruntime"
ort_ok() {
  sha_ok "$ORT_LIB_SHA256" "$ort_dir/lib/libonnxruntime.so" &&
    sha_ok "$ORT_HEADER_SHA256" "$ort_dir/include/onnxruntime_c_api.h" &&
    sha_ok "$ORT_ERROR_CODE_HEADER_SHA256" "$ort_dir/include/onnxruntime_error_code.h" &&
    sha_ok "$ORT_EP_HEADER_SHA256" "$ort_dir/include/onnxruntime_ep_c_api.h"
}
if ! ort_ok; then
  npm_unpack "$ORT_NPM_PACKAGE"
  rm -rf "$ort_dir.new" && mkdir -p "$ort_dir.new/lib" "$ort_dir.new/include"
  cp "$unpacked/$ORT_LIB_PATH" "$ort_dir.new/lib/libonnxruntime.so"
  for h in onnxruntime_c_api.h onnxruntime_error_code.h onnxruntime_ep_c_api.h; do
    cp "$unpacked/$ORT_HEADER_DIR/$h" "$ort_dir.new/include/"
  done
  rm -rf "$ort_dir" && mv "$ort_dir.new" "$ort_dir"
  ort_ok || { echo "setup: ONNX Runtime files do not match the pinned SHA-256" >&2; exit 1; }
fi

# The Basic Pitch TensorFlow.js graph model; the build converts it to ONNX.
# shellcheck source=deps/basic-pitch.env
. deps/basic-pitch.env
bp_dir="$root/.deps/basic-pitch"
bp_ok() {
  sha_ok "$BASIC_PITCH_MODEL_JSON_SHA256" "$bp_dir/model/model.json" &&
    sha_ok "$BASIC_PITCH_WEIGHTS_SHA256" "$bp_dir/model/group1-shard1of1.bin"
}
if ! bp_ok; then
  npm_unpack "$BASIC_PITCH_NPM_PACKAGE"
  rm -rf "$bp_dir.new" && mkdir -p "$bp_dir.new"
  cp -r "$unpacked/model" "$unpacked/LICENSE" "$bp_dir.new/"
  rm -rf "$bp_dir" && mv "$bp_dir.new" "$bp_dir"
  bp_ok || { echo "setup: Basic Pitch model files do not match the pinned SHA-256" >&2; exit 1; }
fi

# TensorFlow.js for the test that compares the converted Basic Pitch network with its graph.
# shellcheck source=deps/tfjs.env
. deps/tfjs.env
tfjs_dir="$root/.deps/tfjs"
tfjs_ok() { sha_ok "$TFJS_BUNDLE_SHA256" "$tfjs_dir/tf.min.js"; }
if ! tfjs_ok; then
  npm_unpack "$TFJS_NPM_PACKAGE"
  rm -rf "$tfjs_dir.new" && mkdir -p "$tfjs_dir.new"
  cp "$unpacked/$TFJS_BUNDLE_PATH" "$tfjs_dir.new/tf.min.js"
  cp "$unpacked/package.json" "$tfjs_dir.new/"
  rm -rf "$tfjs_dir" && mv "$tfjs_dir.new" "$tfjs_dir"
  tfjs_ok || { echo "setup: TensorFlow.js bundle does not match the pinned SHA-256" >&2; exit 1; }
fi

# Inter Variable, the kit's interface font; the build embeds it.
# shellcheck source=deps/inter.env
. deps/inter.env
inter_dir="$root/.deps/inter"
inter_ok() {
  sha_ok "$INTER_FONT_SHA256" "$inter_dir/InterVariable.woff2" &&
    sha_ok "$INTER_LICENSE_SHA256" "$inter_dir/LICENSE.txt"
}
if ! inter_ok; then
  npm_unpack "$INTER_NPM_PACKAGE"
  rm -rf "$inter_dir.new" && mkdir -p "$inter_dir.new"
  cp "$unpacked/$INTER_FONT_PATH" "$inter_dir.new/InterVariable.woff2"
  cp "$unpacked/LICENSE.txt" "$inter_dir.new/"
  rm -rf "$inter_dir" && mv "$inter_dir.new" "$inter_dir"
  inter_ok || { echo "setup: Inter font files do not match the pinned SHA-256" >&2; exit 1; }
fi

# --- configure and build (the build converts the Basic Pitch model into build/resources) ---
build_type=${BUILD_TYPE:-RelWithDebInfo}
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type"
else
  cmake -S . -B build >/dev/null
fi
cmake --build build
