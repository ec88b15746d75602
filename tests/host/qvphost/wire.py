"""The wire encoding: signed variable-length ints, tagged unsigned ints, 16-bit values, modified
UTF-8 strings with a 16-bit length, versions and class version maps."""

import struct


class WireError(Exception):
    """Bytes that do not form the value they should."""


def encode_int(value):
    """The shortest variable-length form of a signed 32-bit int."""
    if not -2**31 <= value < 2**31:
        raise WireError("int out of range: %d" % value)
    if -64 <= value <= 63:
        return bytes([value & 0x7f])
    if -8192 <= value <= 8191:
        return bytes([0x80 | ((value >> 7) & 0x7f), value & 0x7f])
    if -2**28 <= value < 2**28:
        return bytes([0x80 | ((value >> 22) & 0x7f), 0x80 | ((value >> 15) & 0x7f),
                      (value >> 8) & 0x7f, value & 0xff])
    u = value & 0xffffffff
    return bytes([0x80 | ((u >> 25) & 0x7f), 0x80 | ((u >> 18) & 0x7f), 0x80 | ((u >> 11) & 0x7f),
                  (u >> 3) & 0xff, u & 0x07])


def _signed(value, bits):
    return value - (1 << bits) if value & (1 << (bits - 1)) else value


def decode_int(read_byte):
    """Reads one variable-length int; read_byte() gives the next byte as an int."""
    b0 = read_byte()
    if not b0 & 0x80:
        return _signed(b0 & 0x7f, 7)
    b1 = read_byte()
    value = ((b0 & 0x7f) << 7) | (b1 & 0x7f)
    if not b1 & 0x80:
        return _signed(value, 14)
    b2 = read_byte()
    b3 = read_byte()
    value = (value << 15) | ((b2 & 0x7f) << 8) | b3
    if not b2 & 0x80:
        return _signed(value, 29)
    b4 = read_byte()
    return _signed(((value << 3) | (b4 & 0x07)) & 0xffffffff, 32)


def encode_unsigned(value):
    """The tagged form of an unsigned 32-bit int."""
    if value <= 0x3f:
        return bytes([value])
    if value <= 0x3fff:
        return struct.pack(">H", 0x4000 | value)
    if value <= 0x3fffffff:
        return struct.pack(">I", 0x80000000 | value)
    return b"\xc0" + struct.pack(">I", value)


def encode_utf(text):
    """A 16-bit byte count and the modified UTF-8 of each UTF-16 unit (characters above U+FFFF
    as a surrogate pair, each unit three bytes)."""
    units = text.encode("utf-16-be")
    out = bytearray()
    for i in range(0, len(units), 2):
        c = (units[i] << 8) | units[i + 1]
        if 1 <= c <= 0x7f:
            out.append(c)
        elif c <= 0x7ff:
            out += bytes([0xc0 | (c >> 6), 0x80 | (c & 0x3f)])
        else:
            out += bytes([0xe0 | (c >> 12), 0x80 | ((c >> 6) & 0x3f), 0x80 | (c & 0x3f)])
    if len(out) > 0xffff:
        raise WireError("string longer than 65535 bytes")
    return struct.pack(">H", len(out)) + bytes(out)


def decode_utf_body(data):
    """The text of a modified UTF-8 body (without its count)."""
    units = []
    i = 0
    while i < len(data):
        b = data[i]
        if b < 0x80:
            if b == 0:
                raise WireError("raw zero byte in a string")
            units.append(b)
            i += 1
        elif b & 0xe0 == 0xc0 and i + 1 < len(data) and data[i + 1] & 0xc0 == 0x80:
            units.append(((b & 0x1f) << 6) | (data[i + 1] & 0x3f))
            i += 2
        elif (b & 0xf0 == 0xe0 and i + 2 < len(data) and data[i + 1] & 0xc0 == 0x80
              and data[i + 2] & 0xc0 == 0x80):
            units.append(((b & 0x0f) << 12) | ((data[i + 1] & 0x3f) << 6) | (data[i + 2] & 0x3f))
            i += 3
        else:
            raise WireError("malformed string byte 0x%02x" % b)
    return b"".join(struct.pack(">H", u) for u in units).decode("utf-16-be", "surrogatepass")


class Writer:
    """Collects the wire form of a message."""

    def __init__(self):
        self.data = bytearray()

    def int(self, value):
        self.data += encode_int(value)
        return self

    def bool(self, value):
        self.data.append(1 if value else 0)
        return self

    def short(self, value):
        self.data += struct.pack(">h", value)
        return self

    def raw(self, data):
        self.data += data
        return self

    def utf(self, text):
        self.data += encode_utf(text)
        return self

    def version(self, version):
        self.data += struct.pack(">4h", *version)
        return self

    def version_map(self, classes):
        """classes: {name: (major, minor, revision, build)}, written in name order."""
        self.int(len(classes))
        for name in sorted(classes):
            self.utf(name).version(classes[name])
        return self


class Reader:
    """Reads wire values through read_exact(n), which returns exactly n bytes or raises."""

    def __init__(self, read_exact):
        self.read_exact = read_exact

    def byte(self):
        return self.read_exact(1)[0]

    def int(self):
        return decode_int(self.byte)

    def bool(self):
        b = self.byte()
        if b not in (0, 1):
            raise WireError("boolean byte 0x%02x" % b)
        return b == 1

    def short(self):
        return struct.unpack(">h", self.read_exact(2))[0]

    def unsigned_short(self):
        return struct.unpack(">H", self.read_exact(2))[0]

    def utf(self):
        return decode_utf_body(self.read_exact(self.unsigned_short()))

    def version(self):
        return struct.unpack(">4h", self.read_exact(8))

    def version_map(self):
        count = self.int()
        if count < 0:
            raise WireError("negative version map count %d" % count)
        return {self.utf(): self.version() for _ in range(count)}


class BytesReader(Reader):
    """A Reader over bytes already received (one frame, say)."""

    def __init__(self, data):
        self.data = bytes(data)
        self.position = 0
        super().__init__(self._take)

    def _take(self, n):
        if self.position + n > len(self.data):
            raise WireError("message ends %d bytes early" % (self.position + n - len(self.data)))
        part = self.data[self.position:self.position + n]
        self.position += n
        return part

    def rest(self):
        part = self.data[self.position:]
        self.position = len(self.data)
        return part
