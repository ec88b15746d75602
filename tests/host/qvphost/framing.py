"""The channel's packets: a type byte (1 the frame goes on, 2 it ends here), a 4-byte big-endian
payload length and the payload. A request or reply is one frame."""

import struct

from .layers import ProtocolViolation

MAX_PAYLOAD = 4096
CONTINUES = 1
ENDS = 2


def frame_packets(message):
    """The packets of one frame carrying message."""
    out = bytearray()
    pieces = [message[i:i + MAX_PAYLOAD] for i in range(0, len(message), MAX_PAYLOAD)] or [b""]
    for i, piece in enumerate(pieces):
        out += struct.pack(">Bi", ENDS if i == len(pieces) - 1 else CONTINUES, len(piece)) + piece
    return bytes(out)


class FrameReader:
    """Reads whole frames, checking what a writer of this protocol may send."""

    def __init__(self, source):
        self.source = source

    def read_frame(self):
        payload = bytearray()
        while True:
            kind, length = struct.unpack(">Bi", self.source.read_exact(5))
            if kind not in (CONTINUES, ENDS):
                raise ProtocolViolation("packet type %d" % kind)
            if length < 0 or length > MAX_PAYLOAD:
                raise ProtocolViolation("packet length %d" % length)
            if kind == CONTINUES and length == 0:
                raise ProtocolViolation("empty packet that does not end its frame")
            payload += self.source.read_exact(length)
            if kind == ENDS:
                return bytes(payload)
