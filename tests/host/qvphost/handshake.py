"""The host's side of the handshake, run unframed right after the transport's set-up:
message 1 (cookie, and the host's class versions from version 4), message 2 from the client
(cookie echoed, schema flag, its class versions, id ranges, connection id), message 3 (cookie,
verdict, versions for version 3, host connection id, id range), and message 4 from a version 3
client (its schema flag)."""

import os

from . import wire

COOKIE_SIZE = 8
CONNECTION_CLASS = "Corvane::ComponentServer::CS_Connection"

# The framework classes a host registers, with their versions.
FRAMEWORK_CLASSES = {
    "Corvane::ComponentServer::CS_Component": (4, 0, 3, 0),
    CONNECTION_CLASS: (4, 0, 1, 0),
    "Corvane::ComponentServer::CS_ClassFactory": (4, 0, 0, 0),
    "Corvane::ComponentServer::CS_SessionComponent": (4, 0, 0, 0),
    "Corvane::ComponentServer::CS_Bridge": (4, 0, 3, 0),
    "Corvane::ComponentServer::CS_BridgeRouter": (4, 0, 0, 0),
    "Corvane::ComponentServer::ProgramMonitor_s": (4, 0, 0, 0),
}


def compatible(own, peer):
    """The connection class rule: same major and minor version, a peer revision above 0."""
    return peer is not None and own[:2] == peer[:2] and peer[2] > 0


class HostHandshake:
    """One run of the host's side; the client's values are kept for the script and the checks."""

    def __init__(self, version, classes, connection_id, id_range, violation):
        self.version = version
        self.classes = classes
        self.connection_id = connection_id
        self.id_range = id_range
        self.violation = violation
        self.client_classes = {}
        self.client_ranges = None
        self.client_connection_id = None

    def run(self, source, layer):
        cookie = os.urandom(COOKIE_SIZE)
        first = wire.Writer().raw(cookie)
        if self.version > 3:
            first.version_map(self.classes)
        layer.send(bytes(first.data))
        layer.flush()

        reader = wire.Reader(source.read_exact)
        if reader.read_exact(COOKIE_SIZE) != cookie:
            self.violation("handshake: the client did not echo the cookie")
        if self.version > 3 and not reader.bool():
            self.violation("handshake: the client finds the host's connection class incompatible")
        self.client_classes = reader.version_map()
        self.client_ranges = [reader.int() for _ in range(4)]
        self.client_connection_id = reader.int() & 0xffffffff
        low, high = self.client_ranges[0] & 0xffffffff, self.client_ranges[1] & 0xffffffff
        if low > high:
            self.violation("handshake: id range %d..%d is empty" % (low, high))

        ok = compatible(self.classes[CONNECTION_CLASS], self.client_classes.get(CONNECTION_CLASS))
        if not ok:
            self.violation("handshake: the client's connection class is incompatible")
        third = wire.Writer().raw(cookie).bool(ok)
        if self.version < 4:
            third.version_map(self.classes)
        start, end = self.id_range if self.id_range else (self.client_ranges[0], self.client_ranges[1])
        third.int(self.connection_id).int(start).int(end)
        layer.send(bytes(third.data))
        layer.flush()
        if self.version <= 3 and not reader.bool():
            self.violation("handshake: the version 3 client refused the host's versions")
        return ok
