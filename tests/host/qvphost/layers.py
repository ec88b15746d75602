"""Byte layers stacked on an accepted socket. Each has recv_some() (at least one byte, b"" at the
end), send(data) and flush(). ByteSource reads exact counts from the top layer."""

import ssl
import struct
import zlib

from . import crypto

PACKET_LIMIT = 0x3200001


class ProtocolViolation(Exception):
    """The client broke a rule of the protocol; the message says which."""


class SocketLayer:
    def __init__(self, sock):
        self.sock = sock

    def recv_some(self):
        try:
            return self.sock.recv(65536)
        except (ConnectionResetError, ssl.SSLError, OSError):
            return b""

    def send(self, data):
        self.sock.sendall(data)

    def flush(self):
        pass


class ByteSource:
    """Exact reads over a layer, keeping what arrived beyond the count."""

    def __init__(self, layer):
        self.layer = layer
        self.pending = bytearray()

    def read_exact(self, n):
        while len(self.pending) < n:
            more = self.layer.recv_some()
            if not more:
                raise EOFError("the client ended the connection")
            self.pending += more
        part = bytes(self.pending[:n])
        del self.pending[:n]
        return part

    def take_pending(self):
        """Bytes read ahead and not yet used (handed to the next layer when one is stacked)."""
        part = bytes(self.pending)
        self.pending.clear()
        return part


class CipherPacketLayer:
    """Enciphered packets: a 4-byte length counted from the start, the payload, 0x55 padding to
    the block size, all enciphered as one run; one packet per flush."""

    def __init__(self, below, encrypt_chain, decrypt_chain):
        self.source = ByteSource(below)
        self.below = below
        self.encrypt = encrypt_chain
        self.decrypt = decrypt_chain
        self.outgoing = bytearray()

    def recv_some(self):
        try:
            first = self.decrypt.run(self.source.read_exact(crypto.BLOCK))
        except EOFError:
            return b""
        length = struct.unpack(">i", first[:4])[0]
        if length < 0 or length >= PACKET_LIMIT:
            raise ProtocolViolation("cipher packet length %d" % length)
        if length <= crypto.BLOCK:
            if length <= 4:
                raise ProtocolViolation("empty cipher packet (length %d)" % length)
            return first[4:length]
        rest = length - crypto.BLOCK
        rest += (-rest) % crypto.BLOCK
        plain = first + self.decrypt.run(self.source.read_exact(rest))
        padding = plain[length:]
        if padding.strip(b"\x55"):
            raise ProtocolViolation("cipher packet padding is not 0x55")
        return plain[4:length]

    def send(self, data):
        self.outgoing += data

    def flush(self):
        if self.outgoing:
            length = len(self.outgoing) + 4
            plain = struct.pack(">i", length) + bytes(self.outgoing)
            plain += b"\x55" * ((-len(plain)) % crypto.BLOCK)
            self.below.send(self.encrypt.run(plain))
            self.outgoing.clear()
        self.below.flush()


class ZlibLayer:
    """One zlib stream each way (with its header), never finished; each flush ends in a sync flush."""

    def __init__(self, below):
        self.below = below
        self.deflater = zlib.compressobj()
        self.inflater = zlib.decompressobj()
        self.outgoing = bytearray()

    def recv_some(self):
        while True:
            data = self.below.recv_some()
            if not data:
                return b""
            try:
                plain = self.inflater.decompress(data)
            except zlib.error as e:
                raise ProtocolViolation("compressed stream: %s" % e)
            if plain:
                return plain

    def send(self, data):
        self.outgoing += data

    def flush(self):
        if self.outgoing:
            self.below.send(self.deflater.compress(bytes(self.outgoing)) + self.deflater.flush(zlib.Z_SYNC_FLUSH))
            self.outgoing.clear()
        self.below.flush()


class PrefixedLayer:
    """A layer whose first bytes were already read by the one below it."""

    def __init__(self, below, prefix):
        self.below = below
        self.prefix = prefix

    def recv_some(self):
        if self.prefix:
            part, self.prefix = self.prefix, b""
            return part
        return self.below.recv_some()

    def send(self, data):
        self.below.send(data)

    def flush(self):
        self.below.flush()
