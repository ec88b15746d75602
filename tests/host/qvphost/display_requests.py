"""A builder of the host's display requests, written from their description: wire integers,
int+64 fields (the value less 64 on the wire), raw bytes and compact points in their long form
(0x70 and two wire integers). A Stream holds requests one after the other (an id, then its
fields), as the display component reads them from its channel or inside a batch."""

from .wire import encode_int, encode_utf


class Stream:
    def __init__(self):
        self.out = bytearray()

    def i(self, *values):
        for v in values:
            self.out += encode_int(v)
        return self

    def p64(self, v):
        return self.i(v - 64)

    def b(self, *values):
        self.out += bytes(values)
        return self

    def raw(self, data):
        self.out += data
        return self

    def s(self, text):
        """The channel's string: a 16-bit byte count and the modified UTF-8."""
        self.out += encode_utf(text)
        return self

    def point(self, x, y):
        self.out.append(0x70)
        return self.i(x, y)

    def rect(self, left, top, width, height):
        return self.point(left, top).point(width, height)
