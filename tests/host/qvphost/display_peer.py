"""The host's display server ("Corvane::QVP::DisplayServer"): it starts the display session
(request -11), sends batches of drawing requests (-43 ... -44) built with display_requests,
asks for the client's system information (-36) and takes the client's pointer, key, window,
monitor and throughput requests. Its channel must be one that the session's channel processor
serves (opened after the bridge's listener was set), so that the client runs it on its main
thread."""

import threading

from . import peers, wire
from .display_requests import Stream

SESSION_START = -11
BATCH = -43
BATCH_END = -44
SYSTEM_INFORMATION = -36
# Revision 5: batches carry the acknowledged lag and the reset flag, the cache id of -36 is a
# string, the reply has its address field.
VERSION = (4, 0, 5, 0)

# The client's requests to the host and their fields (w: wire int, b: raw byte, m: monitors).
POINTER = 1
WINDOW = 2
KEY = -1
CLIENT_REQUESTS = {POINTER: "wwwww", WINDOW: "www", KEY: "wbww", 6: "wwww", 7: "m", -34: "w",
                   40: "bwww", 41: "wwww", -2: "ww"}


SET_CHANNEL_LISTENER = 2
# The block of channel ids the client's bridge takes its own channels from after the listener is
# set, counted from the client's lowest id: far from the ids it used before and from the host's.
CHANNEL_ID_BASE = 0x01000000
CHANNEL_ID_COUNT = 0x01000000


def serve_on_main_thread(bridge, session_id):
    """Has the client's bridge hand the channels the host opens from now on to the listener of
    the session (its channel processor, which runs their requests on the main thread)."""
    arguments = wire.Writer().int(session_id).int(CHANNEL_ID_BASE).int(CHANNEL_ID_COUNT).data
    bridge.session.send(SET_CHANNEL_LISTENER, bridge.path, arguments)


def window_creations(first_id, count, width=40, height=30):
    """count windows with the ids from first_id on, each created (-53: no owner, style and flags
    0), given its bounds (-7) and shown (-4), placed in steps across a 1024 x 768 screen."""
    s = Stream()
    for number in range(count):
        x, y = 8 * (number % 120), 6 * (number // 120 % 120)
        # -7 sends the bounds in the rect code: the width and height as differences from x and y.
        s.i(-53, first_id + number, 0, 0, 0).i(-7).rect(x, y, width - x, height - y).i(-4).b(1, 0)
    return s


def read_system_information(reader, address_field=True):
    """The reply to -36 as a dict; the address field is there for peers above revision 0 (its
    value None when the client found no address)."""
    info = {"status": reader.byte()}
    monitors = []
    for _ in range(_count(reader)):
        bounds = tuple(reader.int() for _ in range(4))
        work = tuple(reader.int() for _ in range(4))
        monitors.append({"bounds": bounds, "work": work, "bits": reader.int()})
    info["monitors"] = monitors
    info["values"] = tuple(reader.int() for _ in range(5))
    info["computer"] = reader.utf()
    if address_field:
        info["address"] = reader.utf() if reader.byte() == 1 else None
    info["entries"] = [reader.read_exact(3) for _ in range(_count(reader))]
    info["layout"] = reader.utf()
    info["layout id"] = reader.utf()
    info["keyboard"] = reader.short()
    info["cached"] = [(reader.int(), reader.int(), reader.int(), reader.byte(), reader.byte(), reader.read_exact(16))
                      for _ in range(_count(reader))]
    return info


def _count(reader, limit=4096):
    count = reader.int()
    if not 0 <= count <= limit:
        raise wire.WireError("a count of %d" % count)
    return count


def _read_fields(kinds, reader):
    values = []
    for kind in kinds:
        if kind == "w":
            values.append(reader.int())
        elif kind == "b":
            values.append(reader.byte())
        else:
            monitors = [tuple(reader.int() for _ in range(9)) for _ in range(_count(reader))]
            values.append((monitors, reader.int()))
    return tuple(values)


class DisplayPeer(peers.HostPeer):
    HOST_CLASS = "Corvane::QVP::DisplayServer"
    CLIENT_CLASS = "Corvane::QVP::DisplayClient"
    VERSION = VERSION

    def __init__(self, *arguments):
        super().__init__(*arguments)
        self.lock = threading.Lock()
        self.received = []   # (request id, fields) of every request the client sent, in order
        self.arrived = threading.Condition(self.lock)

    def start_session(self, session_id, lag=0, byte_tolerance=0, request_tolerance=0, reports=0):
        self.send(SESSION_START, Stream().i(session_id, 0, lag, byte_tolerance, request_tolerance, reports).out)

    def batch(self, requests, host_time=0):
        """Sends the requests (a Stream) as one batch."""
        body = Stream().i(host_time, 0, 0).raw(bytes(requests.out)).i(BATCH_END)
        self.send(BATCH, body.out)

    def system_information(self):
        query = Stream().i(0).b(0).s("").s("").s("")
        return self.ask(SYSTEM_INFORMATION, query.out, read_system_information, "the system information")

    def read_request(self, request_id, reader):
        kinds = CLIENT_REQUESTS.get(request_id)
        return None if kinds is None else _read_fields(kinds, reader)

    def request(self, channel, request_id, arguments):
        with self.arrived:
            self.received.append((request_id, arguments))
            self.arrived.notify_all()

    def wait_for(self, condition, timeout, what):
        """Waits until condition(received requests) is true; returns the requests."""
        with self.arrived:
            if not self.arrived.wait_for(lambda: condition(self.received), timeout):
                raise peers.PeerError("%s within %d s; the client sent %s" % (what, timeout, self.received[-12:]))
            return list(self.received)
