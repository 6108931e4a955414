#pragma once

#include <ostream>

#include "velmora-dsp/features/key/detector.hpp"

namespace velmora_dsp::features::key {

// Test failures name the key, e.g. "A minor", instead of dumping its bytes.
inline void PrintTo(const DetectedKey& key, std::ostream* out) {
    static constexpr const char* names[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    *out << names[key.tonic % 12] << (key.mode == Mode::Major ? " major" : " minor");
}

}  // namespace velmora_dsp::features::key
