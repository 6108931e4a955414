#!/usr/bin/env bash
# Compares the converted Basic Pitch model with the original graph by hand: runs the
# TensorFlow.js graph with the pure-JavaScript CPU backend on a fixed window, then our
# session code on the converted model, and checks notes and onsets within 1e-4. The build
# does the same into build/test-models/basic-pitch-reference for the test suite.
#
# usage: models/tools/check_basic_pitch.sh [build folder]   (after ./setup.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node models/tools/basic_pitch_reference.mjs .deps/tfjs/tf.min.js .deps/basic-pitch/model "$work/reference"
MQ_BASIC_PITCH_REFERENCE="$work/reference" "$build/pitch-core/pitch_core_tests" \
  --gtest_filter='PitchSessions.ConvertedBasicPitchMatchesTheTensorFlowJsGraph'
