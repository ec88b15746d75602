#!/usr/bin/env python3
"""Network peer for the socket tests: a TCP listener or client, or a UDP sender or echo, on
the loopback interface. Prints "port N" (the port it bound) as its first line, then one line
per event the test reads. Exits by itself when its work is done, when standard input closes,
or after a deadline."""

import os
import socket
import sys
import threading
import time

DEADLINE_SECONDS = 30


def say(*words):
    print(*words, flush=True)


def watch_stdin():
    # The test closes our standard input (or dies): leave at once.
    try:
        while sys.stdin.buffer.read(1):
            pass
    finally:
        os._exit(0)


def listen(family):
    host = "::1" if family == socket.AF_INET6 else "127.0.0.1"
    server = socket.socket(family, socket.SOCK_STREAM)
    server.bind((host, 0))
    server.listen(4)
    say("port", server.getsockname()[1])
    return server


def wait_for_close(conn):
    while conn.recv(65536):
        pass


def tcp_mode(mode, args, family):
    server = listen(family)
    conn, peer = server.accept()
    say("peer", peer[0], peer[1])
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    if mode == "close":
        conn.close()
    elif mode == "hold":
        wait_for_close(conn)
    elif mode == "ping":
        # Silent until the client sends a line, then answers "pong\n" and waits for the close.
        line = b""
        while not line.endswith(b"\n"):
            chunk = conn.recv(1)
            if not chunk:
                return
            line += chunk
        conn.sendall(b"pong\n")
        wait_for_close(conn)
    elif mode == "trickle":
        # Sends the given bytes a few at a time, then closes.
        data = bytes.fromhex(args[0])
        step = int(args[1])
        for i in range(0, len(data), step):
            conn.sendall(data[i:i + step])
            time.sleep(0.002)
        conn.close()
    elif mode == "sink":
        # Counts what arrives until the client closes, and reports count and CRC-32.
        import zlib
        crc = 0
        count = 0
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            crc = zlib.crc32(chunk, crc)
            count += len(chunk)
        say("received", count, crc)
    else:
        raise SystemExit("unknown mode " + mode)


def tcp_connect(port):
    conn = socket.create_connection(("127.0.0.1", int(port)))
    say("port", conn.getsockname()[1])
    conn.sendall(b"hello")
    wait_for_close(conn)


def udp_echo():
    # Answers every datagram with its bytes reversed.
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    say("port", sock.getsockname()[1])
    while True:
        data, sender = sock.recvfrom(65536)
        say("datagram", len(data), sender[1])
        sock.sendto(data[::-1], sender)


def udp_send(port, hexdata):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    say("port", sock.getsockname()[1])
    sock.sendto(bytes.fromhex(hexdata), ("127.0.0.1", int(port)))
    say("sent")


def main():
    threading.Thread(target=watch_stdin, daemon=True).start()
    threading.Timer(DEADLINE_SECONDS, lambda: os._exit(2)).start()
    args = sys.argv[1:]
    family = socket.AF_INET
    if args and args[0] == "--v6":
        family = socket.AF_INET6
        args = args[1:]
    mode, rest = args[0], args[1:]
    if mode == "connect":
        tcp_connect(rest[0])
    elif mode == "udp-echo":
        udp_echo()
    elif mode == "udp-send":
        udp_send(rest[0], rest[1])
    else:
        tcp_mode(mode, rest, family)
    os._exit(0)


if __name__ == "__main__":
    main()
