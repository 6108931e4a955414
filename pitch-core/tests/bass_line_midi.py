#!/usr/bin/python3
"""Writes a bass line as a one-track Standard MIDI File for the rendered-audio tests.

usage: bass_line_midi.py <notes.txt> <out.mid>
notes.txt: a first line "program bpm", then one "start_seconds end_seconds pitch velocity"
line per note.
"""

import sys

import mido

TICKS_PER_BEAT = 960


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: bass_line_midi.py <notes.txt> <out.mid>")
    with open(sys.argv[1]) as f:
        program, bpm = f.readline().split()
        notes = [line.split() for line in f if line.strip()]
    tempo = mido.bpm2tempo(float(bpm))
    tick = lambda seconds: round(mido.second2tick(float(seconds), TICKS_PER_BEAT, tempo))
    events = []  # (tick, order, message); note-offs sort before note-ons at one tick
    for start, end, pitch, velocity in notes:
        events.append((tick(start), 1, mido.Message("note_on", note=int(pitch), velocity=int(velocity))))
        events.append((tick(end), 0, mido.Message("note_off", note=int(pitch), velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))

    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=tempo, time=0))
    track.append(mido.Message("program_change", program=int(program), time=0))
    now = 0
    for at, _, message in events:
        track.append(message.copy(time=at - now))
        now = at
    song = mido.MidiFile(ticks_per_beat=TICKS_PER_BEAT)
    song.tracks.append(track)
    song.save(sys.argv[2])


if __name__ == "__main__":
    main()
