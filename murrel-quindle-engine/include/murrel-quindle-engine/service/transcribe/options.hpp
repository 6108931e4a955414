#pragma once

#include <cstdint>
#include <string>

namespace murrel_quindle_engine::service::transcribe {

// The interface language of the job that asked; it picks the progress texts.
enum class Language : std::uint8_t {
    English = 0,
    SimplifiedChinese = 1,
    TraditionalChinese = 2,
    Japanese = 3,
    Korean = 4,
    German = 5,
    Spanish = 6,
    French = 7,
    Portuguese = 8,
    Russian = 9,
};

struct TranscribeOptions {
    std::string tuning = "standard";  // as parse_tuning_name reads it
    bool separate = true;             // separate the bass when a separation model is installed
    friend bool operator==(const TranscribeOptions&, const TranscribeOptions&) = default;
};

}  // namespace murrel_quindle_engine::service::transcribe
