#pragma once

#include <filesystem>
#include <string>

#include "../job_context.hpp"

// One runner per job. Each ends with exactly one final event through the context.
namespace murrel_quindle_engine::service::worker::runners {

void render_synth_track(RenderSynthTrack job, JobContext& context);
void load_demo_groove(LoadDemoGroove job, JobContext& context);
void import_audio(ImportAudio job, JobContext& context);
void transcribe_bass(TranscribeBass job, JobContext& context);
void export_file(ExportFile job, JobContext& context);
void save_bundle(SaveBundle job, JobContext& context);
void open_bundle(OpenBundle job, JobContext& context);

// The path as UTF-8 text, each byte that is no valid UTF-8 shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace murrel_quindle_engine::service::worker::runners
