/*
 * Supplies interface text from a built-in English table and remaps locale numbers to language
 * numbers. Both functions are pure lookups without shared mutable state, so they can be called in
 * any order.
 */
#include "murrel-quindle/views/frame_input.hpp"

#include <array>
#include <utility>

namespace murrel_quindle::views {

// Swaps 6 and 7 and passes all other values through unchanged. Applying it twice gives back the
// input, so the same function converts in both directions; a value must be converted exactly once
// on its way.
std::uint8_t locale_language(std::uint8_t locale) {
    if (locale == 6) return 7;
    if (locale == 7) return 6;
    return locale;
}

// The locale parameter is unnamed because it is ignored: every locale receives the English text.
// The result is an owned string, so callers may keep it after the key they passed in is gone.
std::string view_text(std::uint8_t /*locale*/, std::string_view key) {
    // Being static constexpr, the table holds views of string literals and is not rebuilt on each
    // call. Keys must match exactly, including case and the prefix before the dot.
    static constexpr std::pair<std::string_view, std::string_view> english[] = {
        {"timeline.empty_prompt", "Drop an audio track, press Ctrl+O, or double-click any string to write bass tab"},
        {"timeline.ctx_audition", "Audition Note"},
        {"timeline.ctx_same_pitch", "Switch Same-Pitch String"},
        {"timeline.ctx_duplicate", "Duplicate"},
        {"timeline.ctx_delete", "Delete"},
        {"tech.normal", "Norm"},
        {"tech.ghost", "Ghost"},
        {"tech.hammer", "H-On"},
        {"tech.pull", "P-Off"},
        {"tech.slide", "Slide"},
        {"tech.slap", "Slap"},
        {"oled.note", "ACTIVE BASS"},
        {"oled.harmony", "KEY & TEMPO"},
        {"oled.timecode", "TIMECODE & LOOP"},
        {"oled.output", "STEREO OUT"},
        {"oled.next", "NEXT"},
        {"oled.end", "END"},
        {"oled.ready", "Ready"},
        {"oled.peak", "PEAK"},
        {"menu.play_pause", "Play / Pause"},
        {"menu.stop", "Stop"},
        {"menu.jump_start", "Jump to Start"},
        {"menu.loop_toggle", "Toggle Loop"},
        {"menu.loop_set_a", "Set Loop Start (A)"},
        {"menu.loop_set_b", "Set Loop End (B)"},
        {"menu.loop_clear", "Clear Loop"},
        {"deck.audition", "Audition notes while editing"},
        {"mixer.speed", "Speed"},
        {"mixer.pitch", "Pitch"},
        {"common.reset", "Reset"},
        {"common.cancel", "Cancel"},
        {"common.close", "Close"},
        {"startup.btn_open_audio", "Open Audio"},
        {"deck.transcribe", "Transcribe"},
        {"deck.snap", "Snap to Grid"},
        {"deck.quantize", "Quantize"},
        {"menu.quantize", "Quantize Notes"},
        {"menu.undo", "Undo"},
        {"menu.redo", "Redo"},
        {"deck.export", "Export"},
        {"shortcuts.title", "Keyboard Shortcuts"},
        {"deck.fit", "Fit to Window"},
        {"menu.chord_sub", "Chord Notation"},
        {"deck.follow", "Follow Playhead"},
        {"mixer.bass", "Bass"},
        {"mixer.backing", "Backing"},
        {"mixer.synth", "Synth"},
        {"mixer.master", "Master"},
        {"mixer.solo_tip", "Solo"},
        {"mixer.mute_tip", "Mute"},
        {"mixer.orig", "Original"},
        {"mixer.no_bass", "No Bass"},
        {"mixer.backing_synth", "Backing + Synth"},
        {"mixer.bass_solo", "Bass Solo"},
        {"mixer.synth_only", "Synth Only"},
        {"inspector.fret", "Fret"},
        {"inspector.velocity", "Velocity"},
        {"inspector.audition", "Pluck"},
        {"inspector.alt_string", "Alt String"},
        {"inspector.multi_title", "MULTI-SELECTION"},
        {"inspector.transpose", "Transpose"},
        {"menu.optimize_fingering", "Optimize Bass Fingering"},
        {"menu.duplicate", "Duplicate"},
        {"timeline.double_click_hint", "Double-click to add \u00B7 Bottom bar / Right-drag to pan \u00B7 Scroll to zoom"},
        {"drop.hint", "Drop an audio file or a project to open it"},
        {"menu.file", "File"},
        {"menu.edit", "Edit"},
        {"menu.playback", "Playback"},
        {"menu.analysis", "Analysis"},
        {"menu.view", "View"},
        {"menu.help", "Help"},
    };
    // A linear scan, so entries need no particular order, but if a key were listed twice the first
    // one would win.
    for (const auto& [k, v] : english)
        if (k == key) return std::string(v);
    // An unknown key comes back as its own text: "menu.zoom" has no entry and would show up
    // literally as "menu.zoom". Callers therefore cannot tell a missing entry from a translated
    // one except by comparing the result with the key.
    return std::string(key);
}

}  // namespace murrel_quindle::views
