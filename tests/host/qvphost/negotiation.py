"""The 8-byte blocks: the client's version and requested options, the host's reply."""

import struct

from . import wire

SIZE = 8
ERROR_VERSION = -1
REFUSAL = b"_USERSA_"

COMPRESSION = 0x1
KEEP_ALIVE = 0x2
CIPHER_MASK = 0xf0
CIPHER_DES = 0x10
SOCKET = 0x200
TELL_SECURE = 0x400
BUFFERED = 0x800
TLS = 0x1000
PLAIN_TCP = 0x2000
TRANSPORTS = TLS | PLAIN_TCP
# What a host accepts in a client's block.
CLIENT_BITS = 0x33b03

# Codes of error replies.
REFUSED = 11188
TLS_REQUIRED_REPLY = 0x100000
PLAIN_TCP_REQUIRED = 11104
NO_TRANSPORT = 11105


def encode(version, value):
    block = struct.pack(">h", version) + wire.encode_int(value)
    return block + bytes(SIZE - len(block))


def decode(block):
    """(version, value, padding bytes) of an 8-byte block."""
    version = struct.unpack(">h", block[:2])[0]
    reader = wire.BytesReader(block[2:])
    value = reader.int()
    return version, value & 0xffffffff, reader.rest()


def reply_for(client_version, client_options, offer):
    """The host's reply block and the options both sides then use (None for an error reply)."""
    if client_version < 3:
        return encode(ERROR_VERSION, REFUSED), None
    if client_version == 3:
        offer &= ~KEEP_ALIVE
    options = (offer | client_options) & ~TRANSPORTS
    if offer & TLS:
        if not client_options & TLS:
            return encode(ERROR_VERSION, TLS_REQUIRED_REPLY), None
        options |= TLS
    elif offer & PLAIN_TCP:
        if not client_options & PLAIN_TCP:
            return encode(ERROR_VERSION, PLAIN_TCP_REQUIRED), None
        options |= PLAIN_TCP
    else:
        return encode(ERROR_VERSION, NO_TRANSPORT), None
    return encode(min(client_version, 5), options), options
