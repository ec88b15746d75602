"""The host's bridge as far as the bridge tests need it: batches (request 1) from the client's
bridge are split into their messages, each channel's bytes are gathered into a stream, and the
requests in each stream are served; answers go back to the client's bridge in batches on the
same channel. Written from the batch and header forms alone.

Requests served on a channel (ids of the test protocol, arguments as ints):
  0x41 ASK seq size     answered with a reply (0x1002): seq, size, then size bytes of a
                        pattern of seq
  0x43 FLOOD size       answered with a request 0x44 DATA: size, then size bytes of the pattern
Framework requests that travel on a bridge channel (0x100C versions, 0x1000 release) are read
and reported as events. Every sequence number on a channel must be greater than the one before
(else a violation)."""

import threading

from . import requests, wire

ROUTE_REQUESTS = 1
SET_CHANNEL_LISTENER = 2
CHANNEL_MARKER = -41
FULL_HEADER = -64
ASK = 0x41
FLOOD = 0x43
DATA = 0x44
REPLY_DATA_TYPE = 3
BATCH_PAYLOAD_LIMIT = 262144
BRIDGE_CLASS = "Corvane::ComponentServer::CS_Bridge"


def pattern(seed, size):
    """size bytes that depend on seed and position, so that a lost or moved byte shows."""
    block = bytes((seed * 7 + i) & 0xff for i in range(256))
    return (block * (size // 256 + 1))[:size]


class ChannelStream:
    """The bytes of one channel and the requests read from them so far."""

    def __init__(self):
        self.data = bytearray()
        self.address = None   # the path of the last full header
        self.last_sequence = 0

    def take_request(self):
        """(path, request id, arguments reader) of the next complete request, or None."""
        reader = wire.BytesReader(bytes(self.data))
        try:
            first = reader.int()
            if first == FULL_HEADER:
                count = reader.int()
                if not 0 <= count <= requests.MAX_PATH:
                    raise wire.WireError("component address with %d ids" % count)
                path = tuple(reader.int() & 0xffffffff for _ in range(count))
                request_id = reader.int()
            else:
                path, request_id = self.address, first
            if request_id == ASK:
                arguments = (reader.int(), reader.int())
            elif request_id == FLOOD:
                arguments = (reader.int(),)
            elif request_id == requests.SET_VERSIONS:
                arguments = (reader.version_map(),)
            elif request_id == requests.RELEASE_PEER:
                arguments = ()
            else:
                raise ProtocolError("request 0x%x on a bridge channel" % request_id)
        except wire.WireError as e:
            if "early" in str(e):
                return None
            raise ProtocolError(str(e))
        del self.data[:reader.position]
        self.address = path
        return path, request_id, arguments


class ProtocolError(Exception):
    pass


class BridgePeer:
    """Serves the client's bridge at path on one session."""

    def __init__(self, session, path):
        self.session = session
        self.path = tuple(path)
        self.streams = {}
        self.served = 0
        self.lock = threading.Lock()

    def handle(self, request, session):
        if request.request_id == SET_CHANNEL_LISTENER:
            return True
        if request.request_id != ROUTE_REQUESTS:
            return False
        reader = wire.BytesReader(request.arguments)
        try:
            while True:
                self._read_batch(reader)
                if reader.position == len(reader.data):
                    break
                # A partial batch does not end its frame: the next request follows in it.
                request_id = reader.int()
                count = reader.int()
                path = tuple(reader.int() & 0xffffffff for _ in range(count))
                if request_id != ROUTE_REQUESTS or path != self.path:
                    raise ProtocolError("request %d to %s inside a batch's frame" % (request_id, path))
        except (wire.WireError, ProtocolError) as e:
            session.violation("bridge: %s" % e)
        return True

    def _read_batch(self, reader):
        reader.int()  # the data type: the host does not act on it
        size = reader.int()
        count = reader.int()
        if not 0 <= size <= BATCH_PAYLOAD_LIMIT + 70 or count < 0:
            raise ProtocolError("batch of %d bytes in %d messages" % (size, count))
        payload = wire.BytesReader(reader.read_exact(size))
        touched = []
        for _ in range(count):
            marker = payload.int()
            if marker != CHANNEL_MARKER and marker <= 0:
                continue
            channel = payload.int()
            length = payload.int()
            if length < 0:
                raise ProtocolError("message of %d bytes" % length)
            self.streams.setdefault(channel, ChannelStream()).data += payload.read_exact(length)
            touched.append(channel)
        if payload.position != size:
            raise ProtocolError("%d bytes left over in a batch" % (size - payload.position))
        for channel in dict.fromkeys(touched):
            self._serve(channel)

    def _serve(self, channel):
        stream = self.streams[channel]
        while True:
            taken = stream.take_request()
            if taken is None:
                return
            path, request_id, arguments = taken
            if request_id in (requests.SET_VERSIONS, requests.RELEASE_PEER):
                self.session.event("framework %d bridge channel %d" % (request_id, channel))
                continue
            if request_id == ASK:
                sequence, size = arguments
                if self.session.inject("ask", peer=self, channel=channel, path=path,
                                       message=self._header(path, requests.REPLY)
                                       + wire.Writer().int(sequence).int(size).data + pattern(sequence, size)):
                    continue
                if sequence <= stream.last_sequence:
                    self.session.violation("bridge: channel %d sequence %d after %d" % (channel, sequence, stream.last_sequence))
                stream.last_sequence = sequence
                body = wire.Writer().int(sequence).int(size).data + pattern(sequence, size)
                self._send(channel, self._header(path, requests.REPLY) + body)
            else:
                size = arguments[0]
                self._send(channel, self._header(path, DATA) + wire.Writer().int(size).data + pattern(size, size))
            self.served += 1

    @staticmethod
    def _header(path, request_id):
        header = wire.Writer().int(FULL_HEADER).int(len(path))
        for component in path:
            header.int(component - (1 << 32) if component >= 1 << 31 else component)
        return bytes(header.int(request_id).data)

    @staticmethod
    def batches(channel, message):
        """The batches that carry message on channel."""
        for start in range(0, len(message), BATCH_PAYLOAD_LIMIT - 64):
            piece = message[start:start + BATCH_PAYLOAD_LIMIT - 64]
            body = wire.Writer().int(CHANNEL_MARKER).int(channel).int(len(piece)).data + piece
            yield bytes(wire.Writer().int(REPLY_DATA_TYPE).int(len(body)).int(1).data + body)

    def _send(self, channel, message):
        for batch in self.batches(channel, message):
            self.session.send(ROUTE_REQUESTS, self.path, batch)


class BridgeResponders(requests.Responders):
    """The host's responders with a bridge peer for every bridge the client creates, and for the
    bridge that a client's router pairs with."""

    def _factory_request(self, request, args, session):
        if request.request_id == requests.FACTORY_NEW_INSTANCE and BRIDGE_CLASS in self.factories[request.path]:
            product = request.path[:-1] + (wire.BytesReader(request.arguments).int() & 0xffffffff,)
            self.add(product, BridgePeer(session, product).handle)
        return super()._factory_request(request, args, session)
