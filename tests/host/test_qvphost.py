"""The test host's own encoders against the protocol's wire bytes and published vectors."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from qvphost import crypto, framing, negotiation, requests, wire  # noqa: E402
from qvphost.layers import ByteSource, CipherPacketLayer  # noqa: E402


class Recorder:
    def __init__(self, incoming=b""):
        self.sent = bytearray()
        self.incoming = [incoming] if incoming else []

    def send(self, data):
        self.sent += data

    def flush(self):
        pass

    def recv_some(self):
        return self.incoming.pop(0) if self.incoming else b""


class WireTest(unittest.TestCase):
    INTS = {0: "00", 1: "01", -1: "7f", 63: "3f", -64: "40", 64: "8040", -65: "ff3f", 128: "8100", 300: "822c",
            -300: "fd54", 8191: "bf7f", -8192: "c000", 8192: "80802000", -8193: "ffff5fff", 0x3a00: "80803a00",
            1000000: "809e4240", 2**28 - 1: "bfff7fff", -2**28: "c0800000", 2**28: "8880800000",
            -2**28 - 1: "f7ffffff07", 0x7fffffff: "bfffffff07", -2**31: "c080800000"}

    def test_ints_both_ways(self):
        for value, text in self.INTS.items():
            self.assertEqual(wire.encode_int(value).hex(), text, value)
            self.assertEqual(wire.BytesReader(bytes.fromhex(text)).int(), value, text)

    def test_tagged_unsigned(self):
        cases = {0: "00", 63: "3f", 64: "4040", 1000: "43e8", 0x3fff: "7fff", 0x4000: "80004000",
                 0x3fffffff: "bfffffff", 0x40000000: "c040000000", 0xffffffff: "c0ffffffff"}
        for value, text in cases.items():
            self.assertEqual(wire.encode_unsigned(value).hex(), text, value)

    def test_modified_utf8(self):
        self.assertEqual(wire.encode_utf("A\u00e9\u20ac").hex(), "000641c3a9e282ac")
        self.assertEqual(wire.encode_utf("").hex(), "0000")
        self.assertEqual(wire.encode_utf("\0").hex(), "0002c080")
        self.assertEqual(wire.encode_utf("\U0001F600").hex(), "0006eda0bdedb880")
        for text in ("A\u00e9\u20ac", "\0x", "\U0001F600"):
            self.assertEqual(wire.BytesReader(wire.encode_utf(text)).utf(), text)

    def test_version_map_starts_with_its_count(self):
        data = wire.Writer().version_map({"b": (4, 0, 1, 0), "a": (6, 0, 1, 28571)}).data
        self.assertEqual(data[:1], b"\x02")
        self.assertEqual(bytes(data[4:12]).hex(), "0006000000016f9b")


class NegotiationTest(unittest.TestCase):
    def test_worked_blocks(self):
        self.assertEqual(negotiation.encode(5, 0x3a01).hex(), "000580803a010000")
        self.assertEqual(negotiation.reply_for(5, 0x3a01, 0x1a00), (bytes.fromhex("0005b40100000000"), 0x1a01))
        self.assertEqual(negotiation.reply_for(5, 0x2a00, 0x1a00)[0].hex(), "ffff80a000000000")
        self.assertEqual(negotiation.reply_for(3, 0x2a00, 0x2a02), (bytes.fromhex("000380802a000000"), 0x2a00))

    def test_decode(self):
        self.assertEqual(negotiation.decode(bytes.fromhex("ffff7f0000000000"))[:2], (-1, 0xffffffff))


class CryptoTest(unittest.TestCase):
    def test_published_des_vector(self):
        chain = crypto.DesChain(bytes.fromhex("0123456789abcdef"), bytes(8), True)
        self.assertEqual(chain.run(b"Now is t").hex(), "3fa40e8a984d4815")

    def test_odd_parity(self):
        for b in crypto.odd_parity(bytes(range(256))):
            self.assertEqual(bin(b).count("1") % 2, 1)

    def test_cipher_packet_bytes(self):
        key, vector = bytes.fromhex("0123456789abcdef"), bytes.fromhex("1234567890abcdef")
        below = Recorder()
        layer = CipherPacketLayer(below, crypto.DesChain(key, vector, True), crypto.DesChain(key, vector, False))
        layer.send(b"hello")
        layer.flush()
        plain = crypto.DesChain(key, vector, False).run(bytes(below.sent))
        self.assertEqual(plain.hex(), "0000000968656c6c6f55555555555555")
        reader = CipherPacketLayer(Recorder(bytes(below.sent)), crypto.DesChain(key, vector, True),
                                   crypto.DesChain(key, vector, False))
        self.assertEqual(reader.recv_some(), b"hello")


class FramingTest(unittest.TestCase):
    def test_one_frame_of_two_packets(self):
        packets = framing.frame_packets(b"x" * 4097)
        self.assertEqual(packets[:5].hex(), "0100001000")
        self.assertEqual(packets[4101:4106].hex(), "0200000001")
        self.assertEqual(framing.FrameReader(ByteSource(Recorder(packets))).read_frame(), b"x" * 4097)

    def test_request_headers(self):
        self.assertEqual(requests.encode(0x1101, ()).hex(), "a20100")
        self.assertEqual(requests.encode(0x1002, (5,)).hex()[:8], "a0020105")


if __name__ == "__main__":
    unittest.main()
