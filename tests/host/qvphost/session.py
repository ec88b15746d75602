"""One accepted connection on the host: negotiation, transport (TLS, or plain TCP with the key
exchange and cipher packets), compression, handshake, then requests until the end. Every rule
the client breaks is reported as a violation; events go to the report function as lines."""

import socket
import ssl
import struct
import threading

from . import crypto, faults, framing, handshake, negotiation, requests, wire
from .layers import ByteSource, CipherPacketLayer, PrefixedLayer, ProtocolViolation, SocketLayer, ZlibLayer


class Settings:
    def __init__(self, offer=0x3a00, certificate=None, key=None, connection_id=7, id_range=None,
                 classes=None, responders=requests.Responders, mute_after_reply=False, fault_plan=None):
        self.offer = offer
        # The host answers the negotiation and then never speaks again (its transport's set-up
        # and the handshake never come).
        self.mute_after_reply = mute_after_reply
        self.certificate = certificate  # PEM chain file, for TLS
        self.key = key
        self.connection_id = connection_id
        self.id_range = id_range        # (start, end) given to the client; None: what it sent
        self.classes = dict(classes or handshake.FRAMEWORK_CLASSES)
        self.responders = responders    # the class of the host's components
        self.fault_plan = fault_plan    # a faults.FaultPlan for the first connection, or None


def _recv_exact(sock, n):
    data = bytearray()
    while len(data) < n:
        more = sock.recv(n - len(data))
        if not more:
            raise EOFError("the client ended the connection")
        data += more
    return bytes(data)


class Session:
    def __init__(self, sock, settings, report):
        self.sock = sock
        self.settings = settings
        self.report = report
        self.responders = settings.responders(settings.classes)
        self.layer = None
        self.options = None
        self.version = None
        self._write_lock = threading.Lock()
        self.violations = []
        self.fault = settings.fault_plan.for_session(self) if settings.fault_plan else None

    # Reporting.
    def event(self, text):
        self.report(text)

    def violation(self, text):
        self.violations.append(text)
        self.report("violation " + text)

    def inject(self, point, **context):
        """The fault of this connection at point (faults.py); True when it answered in the host's
        place."""
        return self.fault is not None and self.fault.at(point, self, context)

    # Sending, from the reading thread or the script's.
    def encode_message(self, request_id, path, arguments=b""):
        """A request as it goes onto the connection's top layer (framed when buffered)."""
        message = requests.encode(request_id, path, arguments)
        return framing.frame_packets(message) if self.options & negotiation.BUFFERED else message

    def send_raw(self, data):
        with self._write_lock:
            self.layer.send(data)
            self.layer.flush()

    def send(self, request_id, path, arguments=b""):
        self.send_raw(self.encode_message(request_id, path, arguments))

    def reply(self, request, arguments=b""):
        self.send(requests.REPLY, request.path, arguments)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # The connection's life.
    def run(self):
        try:
            if not self._negotiate():
                return
            source = ByteSource(self.layer)
            self.inject("handshake")
            shake = handshake.HostHandshake(self.version, self.settings.classes, self.settings.connection_id,
                                            self.settings.id_range, self.violation)
            ok = shake.run(source, self.layer)
            self.event("handshake %d %s" % (shake.client_connection_id, "ok" if ok else "refused"))
            if not ok:
                return
            if not self.options & negotiation.BUFFERED:
                self.event("unframed: requests are not read")
                while self.layer.recv_some():
                    pass
                return
            frames = framing.FrameReader(source)
            while True:
                self._dispatch(requests.decode(frames.read_frame(), self.violation))
        except EOFError:
            self.event("closed")
        except faults.Injected:
            pass
        except ProtocolViolation as e:
            self.violation(str(e))
        except (wire.WireError, ssl.SSLError, OSError) as e:
            self.violation("%s: %s" % (type(e).__name__, e))
        except Exception as e:  # noqa: BLE001 - a fault of the host itself, shown to the test
            self.report("error host: %s: %s" % (type(e).__name__, e))
        finally:
            self.sock.close()

    def _dispatch(self, request):
        if request.request_id == requests.REPLY:
            self.event("reply %s %s" % (requests.format_path(request.path), request.arguments.hex() or "-"))
        elif not self.responders.answer(request, self):
            self.event("request " + request.describe())

    def _negotiate(self):
        block = _recv_exact(self.sock, negotiation.SIZE)
        if block == negotiation.REFUSAL:
            self.sock.sendall(negotiation.encode(negotiation.ERROR_VERSION, negotiation.REFUSED))
            return False
        version, options, padding = negotiation.decode(block)
        if padding.strip(b"\0"):
            self.violation("negotiation: block not zero after the options")
        if version != 5:
            self.violation("negotiation: client version %d" % version)
        if not options & negotiation.TRANSPORTS or options & ~negotiation.CLIENT_BITS:
            self.violation("negotiation: client options 0x%x" % options)
            return False
        reply, agreed = negotiation.reply_for(version, options, self.settings.offer)
        self.inject("negotiation", reply=reply)
        self.sock.sendall(reply)
        if agreed is None:
            self.event("refused 0x%x" % options)
            return False
        self.version = min(version, 5)
        self.options = agreed
        self.event("negotiated %d 0x%x" % (self.version, agreed))
        if self.settings.mute_after_reply:
            while self.sock.recv(65536):
                pass
            raise EOFError("the client ended the connection")
        self.layer = self._transport(version)
        if agreed & negotiation.COMPRESSION:
            self.layer = ZlibLayer(self.layer)
        return True

    def _transport(self, client_version):
        if self.options & negotiation.TLS:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(self.settings.certificate, self.settings.key)
            context.sni_callback = self._server_name
            self.inject("tls")
            self.sock = context.wrap_socket(self.sock, server_side=True)
            self.event("tls %s" % self.sock.version())
            return SocketLayer(self.sock)
        below = SocketLayer(self.sock)
        cipher = self.options & negotiation.CIPHER_MASK
        if not cipher and client_version >= 5:
            return below
        encrypt, decrypt, rest = self._key_exchange(below)
        if cipher == negotiation.CIPHER_DES:
            return CipherPacketLayer(PrefixedLayer(below, rest), encrypt, decrypt)
        if cipher:
            self.violation("no cipher for the host's option 0x%x" % cipher)
        return PrefixedLayer(below, rest)

    def _server_name(self, tls, name, context):
        """Reports the server name the client indicated; a client that sent none is called back
        with None."""
        if name is not None:
            self.event("sni %s" % name)

    def _key_exchange(self, below):
        source = ByteSource(below)
        reader = wire.Reader(source.read_exact)
        modulus_length = reader.unsigned_short()
        if not 32 <= modulus_length <= 128:
            raise ProtocolViolation("key exchange: modulus length %d" % modulus_length)
        modulus = reader.read_exact(modulus_length)
        exponent_length = reader.unsigned_short()
        if exponent_length > 32:
            raise ProtocolViolation("key exchange: exponent length %d" % exponent_length)
        exponent = reader.read_exact(exponent_length)
        key, vector = crypto.random_des_value(), crypto.random_des_value()
        message = bytearray()
        for value in (key, vector):
            enciphered = crypto.rsa_raw(value, exponent, modulus)
            message += struct.pack(">H", len(enciphered)) + enciphered
        self.inject("keyexchange", below=below, message=bytes(message))
        below.send(bytes(message))
        encrypt = crypto.DesChain(key, vector, True)
        decrypt = crypto.DesChain(key, vector, False)
        challenge = int.from_bytes(decrypt.run(reader.read_exact(8)), "big")
        below.send(encrypt.run(((challenge + 1) % 2**64).to_bytes(8, "big")))
        confirmation = int.from_bytes(decrypt.run(reader.read_exact(8)), "big")
        if confirmation != (challenge + 2) % 2**64:
            raise ProtocolViolation("key exchange: confirmation is not the challenge plus 2")
        self.event("keyexchange %d" % int.from_bytes(modulus, "big").bit_length())
        return encrypt, decrypt, source.take_pending()
