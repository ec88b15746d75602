"""The host's component peers in the session's bridge: what they read from batches split at any
byte, what they answer, and their own record forms."""

import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from qvphost import audio_peer, bridge, clipboard_peer, file_peer, peers, requests, wire  # noqa: E402
from qvphost.session_host import SessionBridgePeer  # noqa: E402
from fake_session import FakeSession  # noqa: E402

BRIDGE = (9,)
CHANNEL = 0x20000101
CLIENT_CHANNEL = 0x10000007


def batch(channel, payload):
    body = wire.Writer().int(bridge.CHANNEL_MARKER).int(channel).int(len(payload)).data + payload
    return bytes(wire.Writer().int(2).int(len(body)).int(1).data + body)


def message(path, request_id, arguments):
    return bridge.BridgePeer._header(path, request_id) + bytes(arguments)


def sent_messages(session, channel):
    """The bytes the host sent on channel, batches unwrapped."""
    out = b""
    for request_id, _, arguments in session.sent:
        reader = wire.BytesReader(arguments)
        reader.int()
        reader.int()
        reader.int()
        reader.int()
        if reader.int() == channel:
            out += reader.read_exact(reader.int())
    return out


class PeerLinksTest(unittest.TestCase):
    def setUp(self):
        self.session = FakeSession()
        self.bridge = SessionBridgePeer(self.session, BRIDGE, {}, None)

    def deliver(self, channel, payload, cut):
        for part in (payload[:cut], payload[cut:]):
            self.bridge.handle(requests.Request(bridge.ROUTE_REQUESTS, BRIDGE, batch(channel, part)), self.session)

    def test_a_read_reply_cut_anywhere_reaches_its_reader_whole(self):
        files = file_peer.FileServerPeer(self.bridge, CHANNEL, 0x30000001, 0x30000002)
        data = bytes(range(256)) * 3
        reply = message(files.path, requests.REPLY,
                        wire.Writer().raw(b"\x01" + bytes(16)).int(len(data)).raw(data).data)
        for cut in (1, 5, 20, len(reply) - 1):
            result = {}
            thread = threading.Thread(target=lambda: result.update(data=files.read_at(3, 0, 4096)))
            thread.start()
            self.deliver(CHANNEL, reply, cut)
            thread.join(10)
            self.assertEqual(result.get("data"), data, cut)
        self.assertEqual(self.session.violations, [])

    def test_a_failed_request_raises_with_the_error_code(self):
        files = file_peer.FileServerPeer(self.bridge, CHANNEL, 0x30000001, 0x30000002)
        failure = {}

        def close():
            try:
                files.close(5)
            except peers.PeerError as e:
                failure["text"] = str(e)
        thread = threading.Thread(target=close)
        thread.start()
        self.deliver(CHANNEL, message(files.path, requests.REPLY, b"\x00" + wire.encode_int(6)), 1)
        thread.join(10)
        self.assertIn("error 6", failure.get("text", ""))

    def test_the_clipboards_data_is_served_in_chunks_on_the_asking_channel(self):
        board = clipboard_peer.ClipboardPeer(self.bridge, CHANNEL, 0x30000003, 0x30000004)
        board.create()
        text = "x" * 70000
        board.post(clipboard_peer.UNICODE_TEXT, text.encode("utf-16-le"))
        asked = (message(board.path, clipboard_peer.INIT_DATA, wire.encode_int(13)) +
                 message(board.path, clipboard_peer.READ_DATA, wire.encode_int(65535) + wire.encode_int(140000)))
        self.deliver(CLIENT_CHANNEL, asked, 7)
        answers = wire.BytesReader(sent_messages(self.session, CLIENT_CHANNEL))
        for expected in (140000, 65535):
            self.assertEqual(answers.int(), bridge.FULL_HEADER)
            self.assertEqual([answers.int() for _ in range(answers.int())], [board.path[0]])
            self.assertEqual(answers.int(), requests.REPLY)
            if expected == 140000:
                self.assertEqual((answers.bool(), answers.int()), (True, 140000))
            else:
                self.assertEqual(len(answers.read_exact(answers.int())), expected)
        self.assertEqual(answers.rest(), b"")


class RecordFormsTest(unittest.TestCase):
    def test_longs_both_ways(self):
        for value in (0, 5, -1, 2**32 + 5, 2**40, -2**63, 2**63 - 1):
            data = peers.write_long(wire.Writer(), value).data
            self.assertEqual(peers.long_value(wire.BytesReader(data)), value)

    def test_wave_format_is_the_little_endian_record(self):
        self.assertEqual(audio_peer.wave_format(2, 44100).hex(), "0100" "0200" "44ac0000" "10b10200" "0400" "1000" "0000")


if __name__ == "__main__":
    unittest.main()
