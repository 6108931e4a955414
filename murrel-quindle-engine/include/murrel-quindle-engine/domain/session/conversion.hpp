#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/session/document.hpp"
#include "murrel-quindle-engine/domain/session/export_view.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"

// Between the stored document and the working session.
namespace murrel_quindle_engine::domain::session {

// Times a loaded document may give: anything later is taken as this, so that no stored value
// can ask for hours of rendering or buffers beyond any song.
inline constexpr std::uint64_t max_session_ms = 2ull * 60 * 60 * 1000;
// The longest title a loaded document keeps, in code points (a file's name has at most 255
// bytes): a longer one keeps its start and its end.
inline constexpr std::size_t longest_title = 256;

MurrelProjectDocument normalize_document(MurrelProjectDocument document);
std::expected<void, std::string> check_document_product(const MurrelProjectDocument& document);
// Schema 2, no source path and no stem paths (a bundle carries its audio), normalised.
MurrelProjectDocument prepare_bundle_document(MurrelProjectDocument document);

Session document_to_session(MurrelProjectDocument document);
// The notes of the first usable source: the bass track, the tab, or the plain note list.
std::vector<BassNote> project_bass_notes(const MurrelProject& project, BassTuning tuning,
                                         std::uint64_t& note_id_counter);

MurrelProjectDocument session_to_document(const Session& session);
MurrelProjectSession session_to_project_session(const Session& session);
std::vector<TranscriptionTrack> build_bass_track(const Session& session);
std::vector<std::vector<TabNote>> build_tab_strings(const Session& session);

// The self-contained copy the note exports read.
ExportView build_export_view(const Session& session);

}  // namespace murrel_quindle_engine::domain::session
