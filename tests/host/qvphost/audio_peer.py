"""The host's sound server ("Corvane::QVP::Audio2Server"): opens the client's output with a
WAVEFORMATEX record, sends an Ogg Vorbis stream in chunks and closes the output."""

import struct

from . import peers, wire

OPEN = 1
CLOSE = 2
DATA = 3
PCM = 1


def wave_format(channels, rate, bits=16):
    """The 18-byte little-endian WAVEFORMATEX record."""
    align = channels * bits // 8
    return struct.pack("<HHIIHHH", PCM, channels, rate, rate * align, align, bits, 0)


class AudioPeer(peers.HostPeer):
    HOST_CLASS = "Corvane::QVP::Audio2Server"
    CLIENT_CLASS = "Corvane::QVP::Audio2Client"
    VERSION = (4, 0, 1, 0)

    def open(self, channels, rate):
        """True when the client has its output (revision 1: an int comes before the record)."""
        return self.ask(OPEN, wire.Writer().int(0).raw(wave_format(channels, rate)).data, lambda r: r.bool(),
                        "the sound output's open")

    def play(self, stream, chunk):
        for at in range(0, len(stream), chunk):
            piece = stream[at:at + chunk]
            self.send(DATA, wire.Writer().int(len(piece)).raw(piece).data)

    def close(self):
        self.send(CLOSE)
