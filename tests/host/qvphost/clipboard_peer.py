"""The host's clipboard peer: it starts the client's pasteboard side (request 4), offers its own
clipboard (request 1, then answers the client's requests 2 and 3 for the data) and fetches what
the client posts (requests 2 and 3 to the client). The request ids are the same both ways."""

import threading

from . import peers, wire
from .peers import PeerError

POST_FORMATS = 1
INIT_DATA = 2
READ_DATA = 3
INIT_CLIENT = 4
INIT_SERVER = 7
BITMAP = 8
UNICODE_TEXT = 13
CHUNK_LIMIT = 65535


def is_custom(format_id):
    return format_id & 0xFFFFC000 == 0xC000


def _prepared(reader):
    ok = reader.bool()
    return ok, reader.int() if ok else 0


class ClipboardPeer(peers.HostPeer):
    HOST_CLASS = "Corvane::QVP::ClipboardServer"
    CLIENT_CLASS = "Corvane::QVP::ClipboardClient"
    VERSION = (4, 0, 2, 0)

    def __init__(self, *arguments):
        super().__init__(*arguments)
        self.lock = threading.Lock()
        self.offered = {}   # format -> the host's clipboard bytes in that format
        self.served = threading.Condition(self.lock)
        self.reads_done = 0   # the client's reads that reached the end of the offered bytes

    def init_client(self, transfer_mode=0):
        """Starts the client's pasteboard side; the client answers with an int (0)."""
        return self.ask(INIT_CLIENT, wire.Writer().bool(False).int(transfer_mode).data, lambda r: r.int(),
                        "the clipboard's init client")

    def post(self, format_id, data):
        """Puts data on the host's clipboard and tells the client (one-way for this revision)."""
        with self.lock:
            self.offered = {format_id: bytes(data)}
            self.reads_done = 0
        self.send(POST_FORMATS, wire.Writer().int(1).int(format_id).bool(False).data)

    def await_read(self, timeout):
        """Whether the client read the last post's bytes to their end within timeout seconds."""
        with self.lock:
            return self.served.wait_for(lambda: self.reads_done > 0, timeout)

    def fetch(self, format_id):
        """The client's clipboard in that format (request 2, then 3 until the size is read)."""
        ok, size = self.ask(INIT_DATA, wire.Writer().int(format_id).data, _prepared, "init data")
        if not ok:
            raise PeerError("the client has no clipboard data in format %d" % format_id)
        data = bytearray()
        while len(data) < size:
            chunk = self.ask(READ_DATA, wire.Writer().int(len(data)).int(size).data,
                             lambda r: r.read_exact(max(0, r.int())), "read data at %d" % len(data))
            if not chunk:
                raise PeerError("the client's data ended after %d of %d bytes" % (len(data), size))
            data += chunk
        return bytes(data)

    def read_request(self, request_id, reader):
        if request_id == POST_FORMATS:
            count = reader.int()
            if not 0 <= count <= 1000:
                raise wire.WireError("a post of %d formats" % count)
            formats = [reader.int() & 0xffffffff for _ in range(count)]
            names = [reader.utf() if reader.bool() else None for _ in range(count)]
            return formats, names
        if request_id == INIT_DATA:
            format_id = reader.int() & 0xffffffff
            return format_id, reader.utf() if is_custom(format_id) else None
        if request_id == READ_DATA:
            return reader.int(), reader.int()
        if request_id == INIT_SERVER:
            return ()
        return None

    def request(self, channel, request_id, arguments):
        if request_id == INIT_DATA:
            with self.lock:
                data = self.offered.get(arguments[0])
            answer = wire.Writer().bool(data is not None)
            if data is not None:
                answer.int(len(data))
            self.reply(channel, answer.data)
        elif request_id == READ_DATA:
            offset, total = arguments
            with self.lock:
                data = next(iter(self.offered.values()), b"")
            chunk = data[offset:min(total, offset + CHUNK_LIMIT)] if 0 <= offset else b""
            self.reply(channel, wire.Writer().int(len(chunk)).raw(chunk).data)
            if chunk and offset + len(chunk) == len(data):
                with self.lock:
                    self.reads_done += 1
                    self.served.notify_all()
        else:
            super().request(channel, request_id, arguments)
