"""The host's bridge peer on known batch and request-header bytes: messages land in their
channel's stream, asks split over batches are answered once, violations are reported."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from qvphost import bridge, requests, wire  # noqa: E402
from fake_session import FakeSession  # noqa: E402


def ints(*values):
    return bytes(wire.Writer().int(values[0]).data) + (ints(*values[1:]) if len(values) > 1 else b"")


class BridgePeerTest(unittest.TestCase):
    def test_worked_batch_bytes(self):
        # A final batch of data type 2 with one 3-byte message for channel 5.
        batch = bytes.fromhex("020601570503") + b"abc"
        session = FakeSession()
        peer = bridge.BridgePeer(session, (9,))
        peer.handle(requests.Request(bridge.ROUTE_REQUESTS, (9,), batch), session)
        self.assertEqual(bytes(peer.streams[5].data), b"abc")
        self.assertEqual(len(session.violations), 1, "abc is no request of the bridge tests")

    def test_ask_split_over_two_batches_is_answered_once_whole(self):
        session = FakeSession()
        peer = bridge.BridgePeer(session, (9,))
        ask = bytes.fromhex("400105") + ints(bridge.ASK, 1, 4)
        for part in (ask[:4], ask[4:]):
            message = ints(bridge.CHANNEL_MARKER, 7, len(part)) + part
            peer.handle(requests.Request(bridge.ROUTE_REQUESTS, (9,), ints(2, len(message), 1) + message), session)
        self.assertEqual(session.violations, [])
        self.assertEqual(len(session.sent), 1)
        request_id, path, arguments = session.sent[0]
        self.assertEqual((request_id, path), (bridge.ROUTE_REQUESTS, (9,)))
        reply = bytes.fromhex("400105a002") + ints(1, 4) + bridge.pattern(1, 4)
        self.assertEqual(arguments, ints(bridge.REPLY_DATA_TYPE, 3 + len(reply), 1) + ints(-41, 7, len(reply)) + reply)

    def test_sequences_out_of_order_are_violations(self):
        session = FakeSession()
        peer = bridge.BridgePeer(session, (9,))
        for sequence in (2, 1):
            ask = bytes.fromhex("400105") + ints(bridge.ASK, sequence, 0)
            message = ints(bridge.CHANNEL_MARKER, 7, len(ask)) + ask
            peer.handle(requests.Request(bridge.ROUTE_REQUESTS, (9,), ints(2, len(message), 1) + message), session)
        self.assertEqual(len(session.violations), 1)


if __name__ == "__main__":
    unittest.main()
