"""Faults that the host injects into the first connection it serves (host.py --fault NAME), for
the client's fault tests; every later connection is served as usual. The session and the
bridge peer call inject(point) at the points below; a fault acts at its own point only.

Faults and what the host does:
  negotiation       sends half of its reply block and closes
  keyexchange       reads the client's public key, sends half of its key message and closes
                    (plain TCP with a cipher)
  tls               reads the start of the client's TLS hello and closes (TLS)
  handshake         sends half of the first handshake message's cookie and closes
  mid-batch         answers the first ASK with the first half of its batch's frame and closes
  mid-header        answers the first ASK with 3 bytes of a 5-byte packet header and closes
  garbage           answers the first ASK with bytes that form no packet, then reads on
  lying-length      answers the first ASK with a packet header announcing 2 GB, then reads on
  unknown-channels  before answering the first ASK sends a batch whose messages name channel
                    ids the client never opened (0, -5, 2^31-1), each with a request (0x4f) to
                    the asking component that it does not serve, then answers
  stray-reply       before answering the first ASK sends a reply on the connection that no
                    request waits for, then answers
  stop-reading      at the first ASK stops reading the connection until the script's "release"
                    command or the host's end, then drops what it reads until the client closes
Each fault that acts is reported as "fault NAME"."""

import struct
import threading

from . import bridge, requests, wire

POINTS = {
    "negotiation": "negotiation",
    "keyexchange": "keyexchange",
    "tls": "tls",
    "handshake": "handshake",
    "mid-batch": "ask",
    "mid-header": "ask",
    "garbage": "ask",
    "lying-length": "ask",
    "unknown-channels": "ask",
    "stray-reply": "ask",
    "stop-reading": "ask",
}
NAMES = sorted(POINTS)
GARBAGE = b"\x07" + b"\xa5" * 47
UNKNOWN_CHANNELS = (0, -5, 2**31 - 1)
UNSERVED_REQUEST = 0x4f


class Injected(Exception):
    """The fault ended the connection; the session closes its socket."""


class FaultPlan:
    """One fault for the first connection the host accepts, acting once, where that connection
    reaches the fault's point."""

    def __init__(self, name):
        if name not in POINTS:
            raise ValueError("no fault %s" % name)
        self.name = name
        self._lock = threading.Lock()
        self._owner = None
        self._done = False
        # Set by the script's "release" and when the host stops: a fault that waits ends.
        self.released = threading.Event()

    def for_session(self, session):
        """The fault of this session: the first session made has it."""
        with self._lock:
            if self._owner is None:
                self._owner = session
        return self if self._owner is session else None

    def at(self, point, session, context):
        """Acts when point is the fault's; True when the fault took the place of the host's answer."""
        if point != POINTS[self.name] or self._done:
            return False
        self._done = True
        session.event("fault %s" % self.name)
        return getattr(self, "_" + self.name.replace("-", "_"))(session, **context)

    # Faults that end the connection during its set-up.
    def _negotiation(self, session, reply):
        session.sock.sendall(reply[:len(reply) // 2])
        raise Injected()

    def _keyexchange(self, session, below, message):
        below.send(message[:len(message) // 2])
        raise Injected()

    def _tls(self, session):
        session.sock.recv(16)
        raise Injected()

    def _handshake(self, session):
        session.send_raw(b"\x00" * 4)
        raise Injected()

    # Faults at the first ASK, with the bridge peer that serves it.
    def _mid_batch(self, session, peer, channel, message):
        frame = session.encode_message(bridge.ROUTE_REQUESTS, peer.path, next(peer.batches(channel, message)))
        session.send_raw(frame[:len(frame) // 2])
        raise Injected()

    def _mid_header(self, session, **_):
        session.send_raw(struct.pack(">Bi", 2, 1)[:3])
        raise Injected()

    def _garbage(self, session, **_):
        session.send_raw(GARBAGE)
        return True

    def _lying_length(self, session, **_):
        session.send_raw(struct.pack(">Bi", 2, 0x7ffffff0) + b"\x01\x02\x03")
        return True

    def _unknown_channels(self, session, peer, path, **_):
        body = bytearray()
        for channel in UNKNOWN_CHANNELS:
            message = bridge.BridgePeer._header(path, UNSERVED_REQUEST)
            body += wire.Writer().int(bridge.CHANNEL_MARKER).int(channel).int(len(message)).data + message
        batch = wire.Writer().int(bridge.REPLY_DATA_TYPE).int(len(body)).int(len(UNKNOWN_CHANNELS)).data + body
        session.send(bridge.ROUTE_REQUESTS, peer.path, bytes(batch))
        return False

    def _stray_reply(self, session, **_):
        session.send(requests.REPLY, (), wire.Writer().int(1).data)
        return False

    def _stop_reading(self, session, **_):
        self.released.wait()
        # What the client wrote meanwhile is read and dropped until it closes.
        try:
            while session.sock.recv(65536):
                pass
        except OSError:
            pass
        raise Injected()
