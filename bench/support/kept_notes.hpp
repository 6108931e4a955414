#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"

// A song's transcribed bass notes kept on disk between benchmark runs: the note stage is most of
// a transcription's time, and the chords and key that are tuned read only the notes' times and
// pitches. One text file per song, "start_ms end_ms pitch" a line, named by the caller's digest.
namespace mq_bench {

inline std::optional<std::vector<murrel_quindle_engine::domain::note::BassNote>> read_kept_notes(
    const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::vector<murrel_quindle_engine::domain::note::BassNote> notes;
    std::string header;
    if (!std::getline(in, header) || header != "bass notes") return std::nullopt;
    murrel_quindle_engine::domain::note::BassNote n;
    while (in >> n.start_ms >> n.end_ms >> n.pitch) notes.push_back(n);
    if (!in.eof()) return std::nullopt;
    return notes;
}

// Written beside the target and renamed onto it, so a run cut short leaves no half a file.
inline bool keep_notes(const std::filesystem::path& file,
                       const std::vector<murrel_quindle_engine::domain::note::BassNote>& notes) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const std::filesystem::path temp = file.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "bass notes\n";
        for (const auto& n : notes) out << n.start_ms << ' ' << n.end_ms << ' ' << n.pitch << '\n';
        out.flush();
        if (!out) {
            std::filesystem::remove(temp, error);
            return false;
        }
    }
    std::filesystem::rename(temp, file, error);
    if (error) std::filesystem::remove(temp, error);
    return !error;
}

}  // namespace mq_bench
