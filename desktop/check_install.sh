#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user's desktop gets: the three
# programs, the resources found from bin/ without any variable, the launcher entry, the file
# type and every icon size.
set -euo pipefail
build=$(cd "$1" && pwd) prefix=$2 validate=${3:-}
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install check: $*" >&2; exit 1; }
app=com.corvanesoftware.murrel-quindle
for p in murrel-quindle murrel_model_codec murrel-quindle-update-helper; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is missing"
done
res="$prefix/share/murrel-quindle/resources/models"
[ -f "$res/onnxruntime/libonnxruntime.so" ] || fail "the ONNX Runtime library is missing"
[ -f "$res/basic-pitch-onnx/model.onnx" ] || fail "the Basic Pitch network is missing"
[ ! -e "$res/htdemucs_ft_bass.onnx" ] || fail "a test model was installed"
[ -f "$prefix/share/applications/$app.desktop" ] || fail "the launcher entry is missing"
grep -q '^Exec=murrel-quindle %f$' "$prefix/share/applications/$app.desktop" || fail "Exec does not pass the file"
grep -q 'application/x-murrel-quindle-project' "$prefix/share/applications/$app.desktop" || fail "no project type"
[ -f "$prefix/share/mime/packages/$app.xml" ] || fail "the project file type is missing"
for s in 16 24 32 48 64 128 256 512; do
  f="$prefix/share/icons/hicolor/${s}x${s}/apps/$app.png"
  [ -f "$f" ] || fail "the ${s} px icon is missing"
  head -c 24 "$f" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e47' || fail "the ${s} px icon is no PNG"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$app.svg" ] || fail "the scalable icon is missing"
if [ -n "$validate" ]; then "$validate" "$prefix/share/applications/$app.desktop"; fi

# Run from somewhere else with no resource variable: the installed program finds its runtime
# and Basic Pitch network. The separation and CREPE stand-ins come from the build's test models.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
env -u MURREL_QUINDLE_RESOURCES -u ORT_DYLIB_PATH -u MURREL_QUINDLE_BASIC_PITCH_ONNX \
  MURREL_QUINDLE_BASS_MODEL="$build/test-models/htdemucs_ft_bass.onnx" \
  CORVANE_SOFTWARE_CREPE_ONNX="$build/test-models/crepe_full.onnx" \
  "$prefix/bin/murrel-quindle" --acceptance-smoke --output-dir "$out/smoke" >"$out/report" ||
  fail "the installed program's acceptance run failed: $(cat "$out/report")"
grep -q '"onnxRuntimeInitialized": true' "$out/report" || fail "the installed runtime was not found"
grep -q '"basicPitchReady": true' "$out/report" || fail "the installed Basic Pitch network was not found"
echo "install check: ok"
