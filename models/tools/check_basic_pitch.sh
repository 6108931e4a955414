#!/usr/bin/env bash
# One-off check that the converted Basic Pitch model computes what the original graph does:
# runs the TensorFlow.js graph with the pure-JavaScript CPU backend on a fixed window, then
# our session code on the converted model, and compares notes and onsets within 1e-4.
#
# usage: models/tools/check_basic_pitch.sh [build folder]   (after ./setup.sh; needs npm)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
tfjs_version=4.22.0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "check: installing @tensorflow/tfjs@$tfjs_version into $work"
(cd "$work" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund "@tensorflow/tfjs@$tfjs_version" >/dev/null)

NODE_PATH="$work/node_modules" node models/tools/basic_pitch_reference.mjs .deps/basic-pitch/model "$work/reference" 2>/dev/null
MQ_BASIC_PITCH_REFERENCE="$work/reference" "$build/pitch-core/pitch_core_tests" \
  --gtest_filter='PitchSessions.ConvertedBasicPitchMatchesTheTensorFlowJsGraph'
