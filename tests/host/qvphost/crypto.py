"""The plain-TCP transport's ciphers: raw RSA of the DES key and vector with Python's pow, and
DES-CBC chains that run on from call to call (python3-cryptography: single DES as triple DES
with three equal keys)."""

import os

from cryptography.hazmat.primitives.ciphers import Cipher, modes

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:  # python3-cryptography before 43
    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES

BLOCK = 8


def odd_parity(data):
    """Each byte with its low bit set so that the byte has an odd number of one bits."""
    out = bytearray()
    for b in data:
        high = b & 0xfe
        out.append(high | (0 if bin(high).count("1") % 2 else 1))
    return bytes(out)


def random_des_value():
    return odd_parity(os.urandom(8))


def rsa_raw(value, exponent, modulus):
    """value^exponent mod modulus, all unsigned big-endian bytes; the result without leading zeros."""
    result = pow(int.from_bytes(value, "big"), int.from_bytes(exponent, "big"),
                 int.from_bytes(modulus, "big"))
    return result.to_bytes(max(1, (result.bit_length() + 7) // 8), "big")


class DesChain:
    """One direction of DES-CBC, its chain kept from one call to the next."""

    def __init__(self, key, vector, encrypt):
        cipher = Cipher(TripleDES(key * 3), modes.CBC(vector))
        self._context = cipher.encryptor() if encrypt else cipher.decryptor()

    def run(self, blocks):
        if len(blocks) % BLOCK:
            raise ValueError("DES-CBC needs whole blocks")
        return self._context.update(blocks)
