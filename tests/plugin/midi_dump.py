"""Reads a Standard MIDI File with mido (an independent parser) and prints it one event a line,
with absolute ticks and 1-based channels, for the export tests to check:

    midi_dump.py FILE
    file TYPE TICKS_PER_QUARTER TRACKS
    track INDEX
    TICK tempo MICROSECONDS | TICK timesig NUM DEN CLOCKS THIRTYSECONDS | TICK name TEXT
    TICK on CHANNEL NOTE VELOCITY | TICK off CHANNEL NOTE VELOCITY | TICK end | TICK other TYPE

A file mido cannot read ends the script with an error."""
import sys

import mido


def lines(path):
    f = mido.MidiFile(path)
    yield 'file %d %d %d' % (f.type, f.ticks_per_beat, len(f.tracks))
    for index, track in enumerate(f.tracks):
        yield 'track %d' % index
        tick = 0
        for m in track:
            tick += m.time
            if m.type == 'set_tempo':
                yield '%d tempo %d' % (tick, m.tempo)
            elif m.type == 'time_signature':
                yield '%d timesig %d %d %d %d' % (tick, m.numerator, m.denominator, m.clocks_per_click,
                                                  m.notated_32nd_notes_per_beat)
            elif m.type == 'track_name':
                yield '%d name %s' % (tick, m.name)
            elif m.type in ('note_on', 'note_off'):
                yield '%d %s %d %d %d' % (tick, 'on' if m.type == 'note_on' else 'off', m.channel + 1, m.note,
                                          m.velocity)
            elif m.type == 'end_of_track':
                yield '%d end' % tick
            else:
                yield '%d other %s' % (tick, m.type)


if __name__ == '__main__':
    for line in lines(sys.argv[1]):
        print(line)
