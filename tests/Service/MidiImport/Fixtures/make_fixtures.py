#!/usr/bin/python3
"""Writes the MIDI import fixtures with Debian's python3-mido. Run from this folder:
/usr/bin/python3 make_fixtures.py. mido writes running status and the note ends as given
(note_on with velocity 0 where noted)."""

import mido

TPB = 480


def track(*events, name=None):
    """events: (absolute tick, message); sorted stably by tick, turned into deltas."""
    t = mido.MidiTrack()
    if name is not None:
        t.append(mido.MetaMessage('track_name', name=name, time=0))
    last = 0
    for tick, msg in sorted(events, key=lambda e: e[0]):
        t.append(msg.copy(time=tick - last))
        last = tick
    return t


def on(note, velocity=100, channel=0):
    return mido.Message('note_on', note=note, velocity=velocity, channel=channel)


def off(note, channel=0, velocity=0):
    # A note-on of velocity 0: the end most files use, and the one running status shortens.
    return mido.Message('note_on', note=note, velocity=velocity, channel=channel)


def save(name, tracks, file_type=1, tpb=TPB):
    f = mido.MidiFile(type=file_type, ticks_per_beat=tpb)
    f.tracks.extend(tracks)
    f.save(name)


# Format 1: a tempo-only first track, an unnamed track, a track named in blanks, a controllers-only
# track and a named track; chord notes written top first.
save('tracks.mid', [
    track((0, mido.MetaMessage('set_tempo', tempo=500000)),
          (0, mido.MetaMessage('time_signature', numerator=4, denominator=4))),
    track((0, on(67)), (0, on(64)), (0, on(60)), (TPB, off(67)), (TPB, off(64)), (TPB, off(60))),
    track((0, on(50)), (TPB // 2, off(50)), name='   '),
    track((0, mido.Message('control_change', control=7, value=100)),
          (TPB, mido.Message('pitchwheel', pitch=1000))),
    track((TPB, on(72, 90)), (2 * TPB, mido.Message('note_off', note=72, velocity=33)),
          (TPB, mido.Message('control_change', control=1, value=5)), name='  Lead '),
])

# No tempo, 6/8: a note that ends on beat 7.
save('six_eight.mid', [
    track((0, mido.MetaMessage('time_signature', numerator=6, denominator=8)),
          (0, on(60)), (7 * TPB, off(60))),
], file_type=0)

# Lengths in 4/4: ends on beat 8, one tick after, two ticks after; a short note with the end of
# track at beat 16.
end_of_track_at_16 = track((0, on(40)), (TPB // 4, off(40)))
end_of_track_at_16.append(mido.MetaMessage('end_of_track', time=16 * TPB - TPB // 4))
save('lengths.mid', [
    track((0, on(60)), (8 * TPB, off(60))),
    track((0, on(60)), (8 * TPB + 1, off(60))),
    track((0, on(60)), (8 * TPB + 2, off(60))),
    end_of_track_at_16,
])

# Pairing: a note-on never ended (a controller at beat 3 is the last event); an on and its off in
# one tick; two note-ons of one key at beats 0 and 1 with one note-off at beat 2.
save('pairing.mid', [
    track((0, on(60)), (3 * TPB, mido.Message('control_change', control=64, value=0))),
    track((TPB, on(61)), (TPB, off(61))),
    track((0, on(62)), (TPB, on(62, 80)), (2 * TPB, off(62))),
])

# Channels: three notes on channel 1 and three on channel 2; a drum track on channel 10.
save('channels.mid', [
    track(*[(i * TPB, on(60 + i, channel=c)) for i, c in enumerate([1, 0, 1, 0, 1, 0])],
          *[(i * TPB + 100, off(60 + i, channel=c)) for i, c in enumerate([1, 0, 1, 0, 1, 0])]),
    track((0, on(36, channel=9)), (100, off(36, channel=9)), (TPB, on(38, channel=9)), (TPB + 100, off(38, channel=9))),
])

# Notes but an SMPTE division: 25 frames (E7) of 40 ticks (28).
save('smpte.mid', [track((0, on(60)), (TPB, off(60)))], file_type=0)
with open('smpte.mid', 'r+b') as f:
    f.seek(12)
    f.write(bytes([0xE7, 0x28]))

# Controllers and a tempo only.
save('no_notes.mid', [
    track((0, mido.MetaMessage('set_tempo', tempo=400000)), (0, mido.Message('control_change', control=7, value=1))),
], file_type=0)
