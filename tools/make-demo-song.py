#!/usr/bin/env python3
"""Writes the demo song, factory/demo/demo.mid: about 42 seconds in A minor for one 8-voice synth on
MIDI channel 1 -- a bass line, chords and a lead, with a mod-wheel swell, a pitch-bend scoop and a
slowing tempo at the end.

usage: tools/make-demo-song.py [OUT.mid]        (default: factory/demo/demo.mid next to this script)

Standard MIDI File, format 1, 480 ticks per quarter note: a tempo track and one track each for the
bass, the chords and the lead (all on channel 1). Python 3 standard library only; the output is the
same on every run.
"""
import os
import struct
import sys

TPQ = 480          # ticks per quarter note
CHANNEL = 0        # MIDI channel 1
BEATS_PER_BAR = 4
MAX_HELD = 8       # the instrument plays eight notes at once

# Chords (close voicings around middle C) and bass roots (low enough never to meet the chords).
CHORDS = {
    'Am': [57, 60, 64], 'F': [57, 60, 65], 'C': [55, 60, 64],
    'G': [55, 59, 62], 'E': [56, 59, 64], 'Dm': [57, 62, 65],
}
ROOTS = {'Am': 33, 'F': 29, 'C': 36, 'G': 31, 'E': 28, 'Dm': 38}

INTRO = ['Am', 'F']
VERSE = ['Am', 'F', 'C', 'G', 'Am', 'F', 'C', 'E']
BRIDGE = ['Dm', 'Am', 'F', 'C', 'Dm', 'E']
ENDING_BARS = 2   # A minor, held while the tempo slows

# The lead, bar by bar: (start beat, length in beats, note).
VERSE_LEAD = [
    [(0, 1.5, 76), (1.5, 0.5, 74), (2, 1, 72), (3, 1, 69)],
    [(0, 1, 72), (1, 0.5, 69), (1.5, 0.5, 72), (2, 2, 77)],
    [(0, 1.5, 76), (1.5, 0.5, 74), (2, 0.5, 72), (2.5, 0.5, 74), (3, 1, 76)],
    [(0, 2, 74), (2, 1, 71), (3, 1, 67)],
    [(0, 0.5, 69), (0.5, 0.5, 72), (1, 1, 76), (2, 1.5, 81), (3.5, 0.5, 79)],
    [(0, 1, 77), (1, 0.5, 76), (1.5, 0.5, 74), (2, 2, 72)],
    [(0, 1, 76), (1, 1, 79), (2, 0.5, 76), (2.5, 0.5, 74), (3, 1, 72)],
    [(0, 2, 71), (2, 1, 68), (3, 1, 71)],
]
BRIDGE_LEAD = [
    [(0, 1, 77), (1, 2, 81), (3, 1, 79)],
    [(0, 3, 76), (3, 1, 72)],
    [(0, 1, 74), (1, 1, 77), (2, 1, 81), (3, 1, 84)],
    [(0, 1.5, 79), (1.5, 0.5, 76), (2, 2, 79)],
    [(0, 1, 81), (1, 1, 77), (2, 1, 74), (3, 1, 77)],
    [(0, 2, 76), (2, 1, 80), (3, 1, 83)],
]

# Tempo: 104 bpm, slowing over the last two bars. (bar, beat, bpm), bars counted from 0.
TEMPOS = [(0, 0, 104)]


def ticks(bar, beat=0.0):
    return int(round((bar * BEATS_PER_BAR + beat) * TPQ))


class Track:
    def __init__(self, name):
        self.name = name
        self.events = []   # (tick, order, bytes); order puts note-offs before note-ons at one tick

    def note(self, bar, beat, length, key, velocity):
        start = ticks(bar, beat)
        end = ticks(bar, beat + length)
        self.events.append((start, 2, bytes([0x90 | CHANNEL, key, velocity])))
        self.events.append((end, 0, bytes([0x80 | CHANNEL, key, 64])))

    def controller(self, tick, number, value):
        self.events.append((tick, 1, bytes([0xB0 | CHANNEL, number, value])))

    def bend(self, tick, value14):
        self.events.append((tick, 1, bytes([0xE0 | CHANNEL, value14 & 0x7F, (value14 >> 7) & 0x7F])))

    def meta(self, tick, kind, data):
        self.events.append((tick, 1, bytes([0xFF, kind]) + var_length(len(data)) + data))

    def chunk(self):
        body = bytearray()
        name = self.name.encode('ascii')
        body += b'\x00\xFF\x03' + var_length(len(name)) + name
        now = 0
        running = None
        for tick, _, message in sorted(self.events, key=lambda e: (e[0], e[1])):
            body += var_length(tick - now)
            now = tick
            status = message[0]
            if status < 0xF0 and status == running:
                body += message[1:]          # running status: the status byte is left out
            else:
                body += message
                running = status if status < 0xF0 else None
        body += b'\x00\xFF\x2F\x00'          # end of track
        return b'MTrk' + struct.pack('>I', len(body)) + bytes(body)


def var_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def build():
    tempo = Track('Tempo')
    bass = Track('Bass')
    chords = Track('Chords')
    lead = Track('Lead')

    tempo.meta(0, 0x58, bytes([4, 2, 24, 8]))   # 4/4
    bars = INTRO + VERSE + BRIDGE
    end_bar = len(bars) + ENDING_BARS
    tempo_points = TEMPOS + [(end_bar - 2, 0, 100), (end_bar - 2, 2, 96), (end_bar - 1, 0, 90), (end_bar - 1, 2, 80)]
    for bar, beat, bpm in tempo_points:
        tempo.meta(ticks(bar, beat), 0x51, struct.pack('>I', int(round(60e6 / bpm)))[1:])

    lead.controller(0, 1, 0)       # mod wheel down
    lead.bend(0, 8192)             # bend centred

    for bar, name in enumerate(bars):
        root = ROOTS[name]
        in_bridge = bar >= len(INTRO) + len(VERSE)
        # Chords: two hits per bar, held pads in the bridge.
        hits = [(0, 3.75)] if in_bridge else [(0, 1.75), (2, 1.75)]
        for beat, length in hits:
            for key in CHORDS[name]:
                chords.note(bar, beat, length, key, 72 if in_bridge else 84)
        # Bass: a driving eighth-note figure, broader in the bridge.
        figure = ([(0, 1.5, 0, 108), (1.5, 0.5, 0, 84), (2, 1.5, 7, 96), (3.5, 0.5, 12, 90)] if in_bridge else
                  [(0, 0.75, 0, 110), (1, 0.5, 0, 86), (1.5, 0.5, 12, 92), (2, 0.75, 0, 100), (3, 0.5, 7, 88),
                   (3.5, 0.5, 12, 92)])
        for beat, length, interval, velocity in figure:
            bass.note(bar, beat, length, root + interval, velocity)

    for i, phrase in enumerate(VERSE_LEAD + BRIDGE_LEAD):
        bar = len(INTRO) + i
        for beat, length, key in phrase:
            accent = 104 if beat == 0 else 92
            lead.note(bar, beat, length, key, accent)

    # A mod-wheel swell on the long note of the bridge's second bar, back down afterwards.
    swell_bar = len(INTRO) + len(VERSE) + 1
    for step in range(13):
        lead.controller(ticks(swell_bar, step * 0.25), 1, min(127, step * 8))
    lead.controller(ticks(swell_bar, 3.25), 1, 0)

    # Ending: A minor held, the lead scoops up into a long A with a slow vibrato swell.
    last = len(bars)
    held = ENDING_BARS * BEATS_PER_BAR - 0.5
    for key in CHORDS['Am']:
        chords.note(last, 0, held, key, 76)
    bass.note(last, 0, held, ROOTS['Am'], 104)
    bass.note(last, 0, held, ROOTS['Am'] + 12, 84)
    lead.bend(ticks(last, 0), 4096)
    for step in range(1, 9):
        lead.bend(ticks(last, step * 0.125), 4096 + step * 512)
    lead.note(last, 0, held, 81, 100)
    for step in range(17):
        lead.controller(ticks(last, 2 + step * 0.25), 1, min(127, step * 6))
    lead.controller(ticks(last, held), 1, 0)

    check_polyphony([bass, chords, lead])
    header = b'MThd' + struct.pack('>IHHH', 6, 1, 4, TPQ)
    return header + tempo.chunk() + bass.chunk() + chords.chunk() + lead.chunk()


def check_polyphony(tracks):
    """At most MAX_HELD notes held at once, and never the same key twice (one channel for all)."""
    changes = []
    for track in tracks:
        for tick, order, message in track.events:
            kind = message[0] & 0xF0
            if kind in (0x80, 0x90):
                changes.append((tick, order, kind == 0x90, message[1]))
    held = set()
    for tick, _, on, key in sorted(changes):
        if on:
            assert key not in held, 'key %d struck again at tick %d while held' % (key, tick)
            held.add(key)
            assert len(held) <= MAX_HELD, '%d notes held at tick %d' % (len(held), tick)
        else:
            held.discard(key)
    assert not held, 'notes left hanging: %s' % sorted(held)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'factory', 'demo', 'demo.mid')
    data = build()
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, 'wb') as f:
        f.write(data)
    print('wrote %s (%d bytes)' % (os.path.normpath(out), len(data)))


if __name__ == '__main__':
    main()
