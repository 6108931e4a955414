/*
 * Paints a range of icons from text programs that are parsed once and then replayed on the canvas.
 * Several rows carry spacing that has to be kept by hand. In both slider rows the track is open
 * for 2.3 units on either side of the knob centre: a knob at 12 has track ending at 9.7 and
 * starting again at 14.3, which leaves 0.7 beyond its radius of 1.6. Moving a knob therefore means
 * moving two line ends with it. The outer MidiPort dots sit on a circle of radius 4 about 10 10,
 * hence 10 - 4 cos 45 = 7.17.
 */
#include "icon/program.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {
namespace {

// Media, ids 100-130.
constexpr std::string_view programs[] = {
    // SlidersVertical
    "ln 5 3.5 5 9.7 ln 5 14.3 5 16.5 ci 5 12 1.6 ln 10 3.5 10 4.7 ln 10 9.3 10 16.5 ci 10 7 1.6 ln 15 3.5 15 10.7 ln 15 15.3 15 16.5 ci 15 13 1.6",
    // SlidersHorizontal
    "ln 3.5 5 9.7 5 ln 14.3 5 16.5 5 ci 12 5 1.6 ln 3.5 10 4.7 10 ln 9.3 10 16.5 10 ci 7 10 1.6 ln 3.5 15 10.7 15 ln 15.3 15 16.5 15 ci 13 15 1.6",
    // Waveform
    "ln 3.5 8.5 3.5 11.5 ln 6.75 6 6.75 14 ln 10 3.5 10 16.5 ln 13.25 6.5 13.25 13.5 ln 16.5 8.8 16.5 11.2",
    // LevelBars
    "lw 1.95 5.5 14 5.5 9.5 lw 1.95 10 14 10 4 lw 1.95 14.5 14 14.5 7.5 ln 3 16.8 17 16.8",
    // Play
    "fp 1.15 6 3.9 16.2 10 6 16.1",
    // Pause
    "fr 5 4 8.6 16 1.2 fr 11.4 4 15 16 1.2",
    // Stop
    "fr 4.5 4.5 15.5 15.5 2",
    // Record
    "ci 10 10 7.2 dt 10 10 4.6",
    // SkipBack
    "ln 4.5 4.5 4.5 15.5 pg .9 15.5 4.2 7.2 10 15.5 15.8",
    // SkipForward
    "ln 15.5 4.5 15.5 15.5 pg .9 4.5 4.2 12.8 10 4.5 15.8",
    // Rewind
    "pg .8 10 5 3.3 10 10 15 pg .8 16.8 5 10.1 10 16.8 15",
    // FastForward
    "pg .8 10 5 16.7 10 10 15 pg .8 3.2 5 9.9 10 3.2 15",
    // Repeat
    "pl 1.5 3.5 10 3.5 6.5 16 6.5 pl .38 13.5 4 16 6.5 13.5 9 pl 1.5 16.5 10 16.5 13.5 4 13.5 pl .38 6.5 11 4 13.5 6.5 16",
    // RepeatOne
    "pl 1.5 3.5 10 3.5 6.5 16 6.5 pl .38 13.5 4 16 6.5 13.5 9 pl 1.5 16.5 10 16.5 13.5 4 13.5 pl .38 6.5 11 4 13.5 6.5 16 ln 10.2 8.2 10.2 11.8 ln 9.2 9 10.2 8.2",
    // Shuffle
    "pl 1.2 3.5 6 6.8 6 13.2 14 16.2 14 pl .38 13.8 11.6 16.2 14 13.8 16.4 pl 1.2 3.5 14 6.8 14 13.2 6 16.2 6 pl .38 13.8 3.6 16.2 6 13.8 8.4",
    // MusicNotes
    "dt 6 14.6 2.3 dt 13.8 13 2.3 ln 8.1 14.4 8.1 5.4 ln 15.9 12.8 15.9 3.8 lw 1.8 8.1 5.4 15.9 3.8",
    // Volume
    "pg .45 3.5 8 6.8 8 11 4.5 11 15.5 6.8 12 3.5 12 ar 11.5 10 3 -0.8 0.8 8 ar 11.5 10 5.3 -0.8 0.8 10",
    // VolumeLow
    "pg .45 4.2 8 7.5 8 11.7 4.5 11.7 15.5 7.5 12 4.2 12 ar 12.2 10 3.2 -0.85 0.85 8",
    // VolumeMute
    "pg .45 3.5 8 6.8 8 11 4.5 11 15.5 6.8 12 3.5 12 ln 13.2 8.1 17 11.9 ln 17 8.1 13.2 11.9",
    // Microphone
    "ri 7.2 2.8 12.8 12 2.8 ar 10 9.2 5 0 180d 12 ln 10 14.2 10 16.8 ln 7.5 16.8 12.5 16.8",
    // MicrophoneOff
    "ri 7.2 2.8 12.8 12 2.8 ar 10 9.2 5 0 180d 12 ln 10 14.2 10 16.8 ln 7.5 16.8 12.5 16.8 ln 3.5 3.5 16.5 16.5",
    // Headphones
    "ar 10 11 6.5 180d 360d 16 rs 3.5 11 6.5 16.5 1 rs 13.5 11 16.5 16.5 1",
    // Speaker
    "ri 4 2.8 16 17.2 2 ci 10 12.2 3.2 ci 10 6.6 1.3",
    // Piano
    "ri 2.5 3.5 17.5 16.5 2 fr 5.2 4.6 8.2 10.6 .6 fr 11.8 4.6 14.8 10.6 .6 ln 6.7 10.6 6.7 15.6 ln 10 4.6 10 15.6 ln 13.3 10.6 13.3 15.6",
    // Metronome
    "pg 1 7.6 3 12.4 3 15.8 17 4.2 17 ln 5.4 13.6 14.6 13.6 ln 10 13.6 13.8 6 dt 12.9 7.9 1.2",
    // LoopPlus
    "pl 1.2 9 15.5 3.5 15.5 3.5 5 14.5 5 pl .38 12.2 2.7 14.5 5 12.2 7.3 ln 14 10.5 14 16.5 ln 11 13.5 17 13.5",
    // TuningFork
    "ln 7 3 7 8.5 ln 13 3 13 8.5 ar 10 8.5 3 0 180d 10 ln 10 11.5 10 17",
    // MidiPort
    "ci 10 10 7.2 dt 6 10 .9 dt 7.17 7.17 .9 dt 10 6 .9 dt 12.83 7.17 .9 dt 14 10 .9 ln 8.8 14.4 11.2 14.4",
    // JackCable
    "rs 7.6 5.6 12.4 11.2 1 lw 1.6 10 3 10 5.6 ln 8.8 8.2 11.2 8.2 cu 10 11.2 10 14.5 14.5 13 14.5 17 12",
    // Video
    "ri 2.8 5.5 13 14.5 2 pg .45 13 8.8 17 6.5 17 13.5 13 11.2",
    // Camera
    "pg 1.2 2.8 6.5 6.5 6.5 8 4.2 12 4.2 13.5 6.5 17.2 6.5 17.2 16 2.8 16 ci 10 10.8 3",
};
// 130 - 100 + 1 = 31 rows. The check covers the number of rows alone; their order must follow the
// ids by hand.
static_assert(std::size(programs) == 31);

// The first call may come from an icon of a later group, because paint_icon asks the groups in
// turn and this one has to be built before it can refuse an id.
const program::Group& group() {
    // Id 110 becomes index 110 - 100 = 10, the Rewind row. Angles written without a d are radians,
    // so the 0.8 in the Volume row is about 46 degrees.
    static const program::Group parsed(100, programs);
    return parsed;
}

}  // namespace

// An id below 100 or above 130 gives false and leaves the canvas untouched.
bool paint_media_icon(Icon icon, const IconCanvas& canvas) { return group().paint(static_cast<int>(icon), canvas); }

}  // namespace zelo_kit::icon
