#pragma once

#include <expected>
#include <string>

#include "murrel_model_codec/codec_error.hpp"
#include "murrel_model_codec/staged_file.hpp"

namespace murrel_model_codec::pack {

// Packs the file `src` (1 byte to 1 GiB) into the new file `dst`. An existing `dst` is
// never touched; on failure no `dst` and no temporary file remain.
std::expected<void, CodecError> pack_model(const std::string& src, const std::string& dst,
                                           file::Staging staging = file::Staging::unnamed_if_possible);

}  // namespace murrel_model_codec::pack
