/*
 * Tells which sample format a data callback takes, from the alternative its variant holds.
 */
#include "audio-io/device/platform.hpp"

namespace audio_io::device::platform {

DeviceSampleFormat callback_format(const DataCallback& callback) noexcept {
    // Must follow the order of DataCallback's alternatives; changing one without the other would
    // mislabel samples.
    static constexpr DeviceSampleFormat kByIndex[] = {
        DeviceSampleFormat::I8,  DeviceSampleFormat::I16, DeviceSampleFormat::I32, DeviceSampleFormat::I64,
        DeviceSampleFormat::U8,  DeviceSampleFormat::U16, DeviceSampleFormat::U32, DeviceSampleFormat::U64,
        DeviceSampleFormat::F32, DeviceSampleFormat::F64,
    };
    return kByIndex[callback.index()];
}

}  // namespace audio_io::device::platform
