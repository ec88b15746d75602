#!/usr/bin/env python3
"""A TLS peer on 127.0.0.1 for the TLS tests, built on Python's ssl module.

server: listens on a free port (prints "port N"), accepts one client, runs the TLS handshake
        with the given certificate chain and key, and prints "handshake VERSION CIPHER".
client: connects to --port, optionally exchanges plain bytes first (--plain, --plain-reply),
        then runs the TLS handshake verifying the server against --ca and --hostname.
After the handshake both send --send (hex, in records of at most --record bytes) and then:
  drain  read until the peer closes; print "received HEX" and "eof REASON"
  echo   send back what arrives until the peer closes
  close  send the close alert and print "closed"; then read until the peer closes
  abort  close the TCP connection without a close alert
  read:N read exactly N bytes, print "received HEX", then close
--trickle K hands the TLS bytes to TCP K bytes at a time, each piece a segment of its own.
The peer ends by itself after --deadline seconds, or when its stdin closes.
"""

import argparse
import binascii
import os
import select
import socket
import ssl
import sys
import threading
import time


def say(*words):
    print(*words, flush=True)


class Peer:
    def __init__(self, sock, context, server_side, hostname, trickle):
        self.sock = sock
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_side=server_side,
                                    server_hostname=hostname)
        self.trickle = trickle

    def flush(self):
        data = self.outgoing.read()
        if not self.trickle:
            if data:
                self.sock.sendall(data)
            return
        for at in range(0, len(data), self.trickle):
            self.sock.sendall(data[at:at + self.trickle])
            time.sleep(0.002)

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            self.incoming.write_eof()
            return False
        self.incoming.write(data)
        return True

    def run(self, operation):
        while True:
            try:
                result = operation()
                self.flush()
                return result
            except ssl.SSLWantReadError:
                self.flush()
                if not self.fill():
                    return operation()

    def drain(self, echo=False):
        received = bytearray()
        reason = "closed"
        try:
            while True:
                try:
                    data = self.run(lambda: self.tls.read(65536))
                except ssl.SSLEOFError:
                    reason = "abrupt"
                    break
                if not data:
                    reason = "close-notify"
                    break
                received += data
                if echo:
                    self.run(lambda: self.tls.write(data))
        except (ssl.SSLError, OSError) as error:
            reason = "error:" + type(error).__name__
        return received, reason


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("role", choices=["server", "client"])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--ca")
    parser.add_argument("--hostname")
    parser.add_argument("--port", type=int)
    parser.add_argument("--ciphers")
    parser.add_argument("--max-version", choices=["1.2", "1.3"])
    parser.add_argument("--plain", default="")
    parser.add_argument("--plain-reply", type=int, default=0)
    parser.add_argument("--send", default="")
    parser.add_argument("--record", type=int, default=16384)
    parser.add_argument("--trickle", type=int, default=0)
    parser.add_argument("--then", default="drain")
    parser.add_argument("--deadline", type=float, default=30)
    args = parser.parse_args()

    def watch():
        ready, _, _ = select.select([sys.stdin], [], [], args.deadline)
        os._exit(3)
    threading.Thread(target=watch, daemon=True).start()

    if args.role == "server":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        say("port", listener.getsockname()[1])
        sock, _ = listener.accept()
    else:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.load_verify_locations(args.ca)
        sock = socket.create_connection(("127.0.0.1", args.port))
    if args.ciphers:
        context.set_ciphers(args.ciphers)
    if args.max_version == "1.2":
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    if args.plain:
        sock.sendall(binascii.unhexlify(args.plain))
    if args.plain_reply:
        reply = b""
        while len(reply) < args.plain_reply:
            chunk = sock.recv(args.plain_reply - len(reply))
            if not chunk:
                break
            reply += chunk
        say("plain", reply.hex() or "-")

    peer = Peer(sock, context, args.role == "server", args.hostname, args.trickle)
    try:
        peer.run(peer.tls.do_handshake)
    except (ssl.SSLError, OSError) as error:
        say("failed", type(error).__name__, str(error).replace("\n", " "))
        sock.close()
        return
    say("handshake", peer.tls.version(), peer.tls.cipher()[0])

    data = binascii.unhexlify(args.send)
    for at in range(0, len(data), args.record):
        piece = data[at:at + args.record]
        peer.run(lambda: peer.tls.write(piece))

    words = args.then.split(":")
    if words[0] == "abort":
        sock.close()
        say("aborted")
        return
    if words[0] == "read":
        wanted = int(words[1])
        received = bytearray()
        while len(received) < wanted:
            chunk = peer.run(lambda: peer.tls.read(wanted - len(received)))
            if not chunk:
                break
            received += chunk
        say("received", received.hex() or "-")
    if words[0] in ("close", "read"):
        try:
            peer.tls.unwrap()
        except ssl.SSLWantReadError:
            pass
        peer.flush()
        say("closed")
        # Whatever the other side still sends is read, so that closing sends no reset.
        while sock.recv(65536):
            pass
        sock.close()
        return
    received, reason = peer.drain(echo=words[0] == "echo")
    if words[0] != "echo":
        say("received", received.hex() or "-")
    say("eof", reason)
    sock.close()


if __name__ == "__main__":
    main()
