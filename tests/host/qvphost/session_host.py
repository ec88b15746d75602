"""The host's half of a session as the client's session set-up needs it: the bridge peer that
also serves class factories, their products, the pinger's peer and the session's peer inside the
bridge's channels. Written from the request forms alone.

Inside a channel the host reads these requests (arguments in the channel encoding):
  0x1001 create a factory peer: int id, utf A, utf B, and the client class's version when the
         host's component class has revision 1 or more      (to any component)
  4 load class: utf, version, utf wanted                  (to a factory; reply bool, version)
  1 new instance: int id                                  (to a factory)
  0x1000 release the peer, 0x100B ping                    (to any component)
  1 are you there (reply bool true), 2 start, 3 alive, 4 ping (answered by request 5)
                                                          (to the pinger's peer)
  4 the client's report (nothing for revisions 1 and up)  (to the session's peer)
  0x1002 a reply: bool                                    (the client's answer to a close)
The script attaches the session (request 5) once the client has reported itself and then closes
it (request 2 with the reason)."""

import threading
import time

from . import bridge, peers, requests, wire

PINGER_PEER = "Corvane::ComponentServer::Pinger_s"
SESSION_PEER = "Corvane::QVP::Server"
COMPONENT_CLASS = "Corvane::ComponentServer::CS_Component"
SESSION_CLASSES = {PINGER_PEER: (4, 0, 3, 0), SESSION_PEER: (4, 0, 9, 0)}

# Session requests to the client.
CLOSE_SESSION = 2
ATTACH_SESSION = 5
PINGER_ANSWER = 5


class SessionBridgePeer(bridge.BridgePeer):
    """Serves one bridge with the factories and products below it."""

    def __init__(self, session, path, classes, script):
        super().__init__(session, path)
        self.classes = classes
        self.script = script
        self.addresses = {}   # channel -> path of the last full header
        self.factories = {}   # path -> (class A, class B)
        self.products = {}    # path -> host class
        self.channels = {}    # product path -> the channel its requests came on
        self.links = peers.PeerLinks()  # the host's component peers in this bridge

    def _serve(self, channel):
        data = self.streams[channel].data
        while data:
            reader = wire.BytesReader(bytes(data))
            try:
                path, request_id = self._header(reader, channel)
                arguments = self.links.read(channel, path, request_id, reader, requests.REPLY)
                if arguments is None:
                    arguments = self._arguments(path, request_id, reader)
            except wire.WireError as e:
                if "early" in str(e):
                    return
                self.session.violation("session bridge: %s" % e)
                data.clear()
                return
            except bridge.ProtocolError as e:
                self.session.violation("session bridge: %s" % e)
                data.clear()
                return
            del data[:reader.position]
            self.addresses[channel] = path
            if isinstance(arguments, peers.Delivery):
                arguments.act()
            else:
                self._act(channel, path, request_id, arguments)

    def _header(self, reader, channel):
        first = reader.int()
        if first != bridge.FULL_HEADER:
            if channel not in self.addresses:
                raise bridge.ProtocolError("short header before any full one on channel %d" % channel)
            return self.addresses[channel], first
        count = reader.int()
        if not 0 <= count <= requests.MAX_PATH:
            raise bridge.ProtocolError("component address with %d ids" % count)
        path = tuple(reader.int() & 0xffffffff for _ in range(count))
        return path, reader.int()

    def _arguments(self, path, request_id, reader):
        kind = self.products.get(path)
        if request_id == requests.CREATE_FACTORY_PEER:
            arguments = (reader.int() & 0xffffffff, reader.utf(), reader.utf())
            if self.classes.get(COMPONENT_CLASS, (0, 0, 0, 0))[2] >= 1:
                reader.version()
            return arguments
        if request_id in (requests.RELEASE_PEER, requests.PING):
            return ()
        if request_id == requests.REPLY:
            return (reader.bool(),)
        if path in self.factories:
            if request_id == requests.FACTORY_LOAD_CLASS:
                return (reader.utf(), reader.version(), reader.utf())
            if request_id == requests.FACTORY_NEW_INSTANCE:
                return (reader.int() & 0xffffffff,)
        if kind == PINGER_PEER and request_id in (1, 2, 3, 4):
            return ()
        if kind == SESSION_PEER and request_id == 4:
            return ()
        raise bridge.ProtocolError("request 0x%x to %s (%s)" % (request_id, requests.format_path(path), kind))

    def _act(self, channel, path, request_id, arguments):
        session = self.session
        if request_id == requests.CREATE_FACTORY_PEER:
            factory_id, local, remote = arguments
            self.factories[path + (factory_id,)] = (local, remote)
            session.event("factory %s %s %s" % (requests.format_path(path + (factory_id,)), local, remote))
        elif request_id == requests.PING:
            self._reply(channel, path, wire.Writer().int(1).data)
        elif request_id == requests.RELEASE_PEER:
            session.event("release %s" % requests.format_path(path))
        elif request_id == requests.REPLY:
            session.event("reply %s %s" % (requests.format_path(path), "true" if arguments[0] else "false"))
            self.script.replied(arguments[0])
        elif path in self.factories and request_id == requests.FACTORY_LOAD_CLASS:
            version = self.classes.get(arguments[2])
            if version is None:
                self._reply(channel, path, wire.Writer().bool(False).int(11045).data)
            else:
                self._reply(channel, path, wire.Writer().bool(True).version(version).data)
        elif path in self.factories and request_id == requests.FACTORY_NEW_INSTANCE:
            product = path[:-1] + (arguments[0],)
            kind = self.factories[path][0]
            self.products[product] = kind
            self.channels[product] = channel
            session.event("product %s %s" % (requests.format_path(product), kind))
        elif self.products.get(path) == PINGER_PEER:
            session.event("pinger %d" % request_id)
            if not self.script.pinger_answers:
                return
            self.script.before_pinger_answer()
            if request_id == 1:
                self._reply(channel, path, wire.Writer().bool(True).data)
            elif request_id == 4:
                self.send_request(path, PINGER_ANSWER)
        elif self.products.get(path) == SESSION_PEER:
            session.event("session report")
            self.script.reported(self, path)

    def _reply(self, channel, path, arguments):
        self._send(channel, self._header_bytes(path, requests.REPLY) + bytes(arguments))

    def send_request(self, path, request_id, arguments=b""):
        self._send(self.channels[path], self._header_bytes(path, request_id) + bytes(arguments))

    def send_on(self, channel, path, request_id, arguments=b""):
        """A request to the client's component at path (inside the bridge) on the channel."""
        self._send(channel, self._header_bytes(path, request_id) + bytes(arguments))

    def reply_on(self, channel, path, arguments):
        self._reply(channel, path, arguments)

    @staticmethod
    def _header_bytes(path, request_id):
        return bridge.BridgePeer._header(path, request_id)


class SessionScript:
    """Attaches the session once the client reported itself, then closes it with the reason (none:
    the session stays). A silent pinger peer answers none of the client's pings."""

    def __init__(self, close_reason, session_id=3, host_client_id=11, attach_value=1, pinger_answers=True):
        self.close_reason = close_reason
        self.pinger_answers = pinger_answers
        self.session_id = session_id
        self.host_client_id = host_client_id
        self.attach_value = attach_value
        self.replies = []
        self.answered = threading.Event()
        self.attached = threading.Event()

    def reported(self, peer, path):
        attach = (wire.Writer().int(self.attach_value).int(0).int(int(time.time()) & 0x7fffffff)
                  .int(self.host_client_id).int(self.session_id).data)
        peer.send_request(path, ATTACH_SESSION, attach)
        peer.session.event("attached %d" % self.session_id)
        self.attached.set()
        if self.close_reason is not None:
            peer.send_request(path, CLOSE_SESSION, wire.Writer().int(self.close_reason).data)
            peer.session.event("close %d" % self.close_reason)

    def before_pinger_answer(self):
        """A ping has arrived; called on the host's reading thread before the answer goes out,
        so that what is sent here reaches the client ahead of the answer."""

    def replied(self, answer):
        """The client's replies come in the order of the requests: attach, then close."""
        self.replies.append(answer)
        if len(self.replies) == 2:
            self.answered.set()

    def close_answered(self):
        return self.answered.is_set() and self.replies[1] is True


def session_responders(script):
    """The responders class for Settings: every bridge the client creates gets a session peer."""

    class SessionResponders(requests.Responders):
        def _factory_request(self, request, args, session):
            if request.request_id == requests.FACTORY_NEW_INSTANCE and self.factories[request.path][0] == bridge.BRIDGE_CLASS:
                product = request.path[:-1] + (wire.BytesReader(request.arguments).int() & 0xffffffff,)
                self.add(product, SessionBridgePeer(session, product, self.classes, script).handle)
            return super()._factory_request(request, args, session)

    return SessionResponders
