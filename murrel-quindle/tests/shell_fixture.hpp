/*
 * Gives tests an application state whose engine jobs are recorded instead of run. Actions go in
 * through apply(), the submit hook collects the jobs they cause, and last_job() looks at the
 * newest one; the give functions fill the session directly.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "murrel-quindle/state/actions/apply.hpp"
#include "murrel-quindle/state/model/app_state.hpp"

namespace mq_shell_test {

using namespace murrel_quindle::state;
namespace worker = murrel_quindle_engine::service::worker;
namespace session_ns = murrel_quindle_engine::domain::session;

// An application state without threads or audio devices; submitted jobs are kept.
struct Shell {
    AppState state;
    // Shared with the hook, which holds its own pointer and so does not depend on where the Shell
    // lives.
    std::shared_ptr<std::vector<EngineJob>> jobs = std::make_shared<std::vector<EngineJob>>();

    explicit Shell(std::optional<std::filesystem::path> settings_file = std::nullopt)
        : state(initial_state({settings_file, false, false})) {
        // Reports success each time, so callers go on as if the engine had taken the job.
        state.submit_hook = [jobs = jobs](EngineJob job) -> std::expected<void, std::string> {
            jobs->push_back(std::move(job));
            return {};
        };
        // No desktop dialogs in tests: every dialog is cancelled.
        state.file_dialogs = file_dialogs::FileDialogs::scripted({});
    }
    void apply(Action action) {
        ActionList list;
        list.push_back(std::move(action));
        apply_actions(state, list);
    }
    // Null when there is no job or the newest has another type. The next submitted job can
    // invalidate the pointer.
    template <class Job>
    const Job* last_job() const {
        return jobs->empty() ? nullptr : std::get_if<Job>(&jobs->back());
    }
    // A session with audio of the given length and one note.
    void give_audio(std::uint64_t duration_ms) {
        state.session.audio_metadata = session_ns::AudioMetadata{"/music/song.wav", 44100, 2, duration_ms, 0, 0.5f};
        state.session.title = "song";
    }
    // Two notes run 0 to 400 and 500 to 900 ms.
    void give_notes(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            BassNote note;
            note.id = "note-" + std::to_string(i + 1);
            note.start_ms = 500 * i;
            note.end_ms = 500 * i + 400;
            note.pitch = 40;
            note.velocity = 90;
            state.session.notes.push_back(note);
        }
    }
};

}  // namespace mq_shell_test
