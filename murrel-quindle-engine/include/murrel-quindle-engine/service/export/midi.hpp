#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "murrel-quindle-engine/domain/session/export_view.hpp"
#include "murrel-quindle-engine/service/export/file_writer.hpp"

namespace murrel_quindle_engine::service::exports {

inline constexpr std::uint16_t kMidiDivision = 480;
inline constexpr std::uint32_t kMaxMidiTick = 0x0FFFFFFF;

void write_vlq(std::string& out, std::uint32_t value);
void write_meta_event(std::string& track, std::uint32_t delta, std::uint8_t type, std::string_view data);

// (sf, mi) of a key-signature meta event, or nothing when the key does not map.
std::optional<std::pair<std::int8_t, std::uint8_t>> midi_key_signature(std::string_view tonic, std::string_view mode);

// The Standard MIDI File bytes of the view.
std::string build_midi_file(const domain::session::ExportView& view, float tempo_bpm);

ExportResult export_midi_file(const domain::session::ExportView& view, const std::filesystem::path& path,
                              float tempo_bpm);

}  // namespace murrel_quindle_engine::service::exports
