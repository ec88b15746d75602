"""The host's components that the client's redirection and display components pair with. Each
lives in the session's bridge: it has the client make its twin through a class factory (request
0x1001 to the bridge, then request 1 to the new factory) and then talks to the twin on a bridge
channel of its own, from the thread that drives it. Requests are written with a full header; a
reply is read by the reader that its request named, on the channel the request went out on.
Requests that the client's twin sends on its own channels reach the peer's read_request and
request methods on the session's reading thread.

A reader takes a wire.BytesReader and returns the reply's value; it may be called again with more
bytes when the reply has not arrived whole (its wire.WireError "... early" says so), so it must
not act on what it reads."""

import queue
import threading

from . import wire

NEW_INSTANCE = 1
CREATE_FACTORY_PEER = 0x1001


class PeerError(Exception):
    """The client did not answer as the peer expected; the text says what the peer saw."""


class PendingReply:
    def __init__(self, reader):
        self.reader = reader
        self.value = None
        self.arrived = threading.Event()

    def wait(self, timeout, what):
        if not self.arrived.wait(timeout):
            raise PeerError("no reply to %s within %d s" % (what, timeout))
        return self.value


class Delivery:
    """What a peer read from the client, acted on once the whole request or reply arrived."""

    def __init__(self, act):
        self.act = act


class PeerLinks:
    """The bridge's side of the peers: replies awaited per channel and the peers by the path of
    their client twin."""

    def __init__(self):
        self.lock = threading.Lock()
        self.pending = {}   # channel -> PendingReply
        self.peers = {}     # path of the client twin -> HostPeer

    def expect(self, channel, reader):
        pending = PendingReply(reader)
        with self.lock:
            if channel in self.pending:
                raise PeerError("a second reply awaited on channel %d" % channel)
            self.pending[channel] = pending
        return pending

    def register(self, peer):
        with self.lock:
            self.peers[peer.path] = peer

    def read(self, channel, path, request_id, reader, reply_id):
        """A Delivery for what arrived on channel, or None when no peer takes it."""
        with self.lock:
            pending = self.pending.get(channel) if request_id == reply_id else None
            peer = self.peers.get(path)
        if pending is not None:
            value = pending.reader(reader)

            def arrive():
                with self.lock:
                    del self.pending[channel]
                pending.value = value
                pending.arrived.set()
            return Delivery(arrive)
        if peer is not None and request_id != reply_id:
            arguments = peer.read_request(request_id, reader)
            if arguments is None:
                return None
            return Delivery(lambda: peer.request(channel, request_id, arguments))
        return None


class HostPeer:
    """One host component paired with a client class. Subclasses set HOST_CLASS, CLIENT_CLASS
    and VERSION (the host class's version, which the client reads its revision from)."""

    HOST_CLASS = None
    CLIENT_CLASS = None
    VERSION = None
    REPLY_WAIT = 60.0

    def __init__(self, bridge, channel, factory_id, product_id):
        self.bridge = bridge
        self.channel = channel
        self.factory_id = factory_id
        self.path = (product_id,)
        self.inbox = queue.Queue()

    def create(self):
        """Has the client make its twin; it answers nothing, so the first request shows it."""
        self.bridge.links.register(self)
        pair = (wire.Writer().int(self.factory_id).utf(self.CLIENT_CLASS).utf(self.HOST_CLASS)
                .version(self.VERSION).data)
        self.bridge.send_on(self.channel, (), CREATE_FACTORY_PEER, pair)
        self.bridge.send_on(self.channel, (self.factory_id,), NEW_INSTANCE, wire.Writer().int(self.path[0]).data)

    def send(self, request_id, arguments=b""):
        self.bridge.send_on(self.channel, self.path, request_id, arguments)

    def ask(self, request_id, arguments, reader, what=None):
        """Sends the request and returns what reader read from its reply."""
        pending = self.bridge.links.expect(self.channel, reader)
        self.send(request_id, arguments)
        return pending.wait(self.REPLY_WAIT, what or "request %d to %s" % (request_id, self.CLIENT_CLASS))

    # The client twin's own requests: read_request reads the arguments (None: not this peer's),
    # request acts on them on the reading thread; by default they wait in the inbox.
    def read_request(self, request_id, reader):
        return None

    def request(self, channel, request_id, arguments):
        self.inbox.put((channel, request_id, arguments))

    def next_request(self, timeout, what):
        try:
            return self.inbox.get(timeout=timeout)
        except queue.Empty:
            raise PeerError("no %s within %d s" % (what, timeout)) from None

    def reply(self, channel, arguments):
        self.bridge.reply_on(channel, self.path, arguments)


def status(reader):
    """A reply's raw status byte: True for 1, False for 0."""
    value = reader.byte()
    if value not in (0, 1):
        raise wire.WireError("status byte 0x%02x" % value)
    return value == 1


def long_value(reader):
    high = reader.int()
    low = reader.int() & 0xffffffff
    return (high << 32) | low


def write_long(writer, value):
    writer.int(((value >> 32) + 2**31) % 2**32 - 2**31)
    low = value & 0xffffffff
    return writer.int(low - 2**32 if low >= 2**31 else low)
