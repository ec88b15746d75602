#!/usr/bin/env python3
"""An encoder of the host's display requests, written from their description: wire integers,
raw bytes and compact points in their long form (0x70 and two wire integers). It writes request
streams (an id, then its fields, request after request) as seed files for the request fuzzer:
    request_encoder.py DIR           writes the streams
    request_encoder.py --check DIR   fails unless the stored streams are what it writes
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from qvphost.wire import encode_int  # noqa: E402


class Stream:
    def __init__(self):
        self.out = bytearray()

    def i(self, *values):
        for v in values:
            self.out += encode_int(v)
        return self

    def p64(self, v):
        return self.i(v - 64)

    def b(self, *values):
        self.out += bytes(values)
        return self

    def point(self, x, y):
        self.out.append(0x70)
        return self.i(x, y)

    def rect(self, left, top, width, height):
        return self.point(left, top).point(width, height)


def seeds():
    s = {}
    s["fills"] = (Stream().i(-55, 1, -23, 1, -16, 0xFF0000).i(-41).rect(1, 2, 30, 20)
                  .i(-42).point(0, 0).i(-60).i(-40).p64(2).rect(0, 0, 4, 4).rect(8, 8, 4, 4)
                  .i(-32, 0x00FF00, 24, 33))
    s["lines"] = (Stream().i(-55, 2, -23, 2, 12, 3).point(0, 0).point(10, 10).point(20, 0)
                  .i(13, 2).point(1, 1).point(5, 5).i(11).point(3, 3).point(40, 40).i(15).rect(2, 2, 9, 9)
                  .i(14, 1).rect(0, 0, 8, 8).i(0, 90).i(10, 1).rect(0, 0, 32, 32))
    s["surfaces"] = (Stream().i(-58, 3, -24, 3, -25).p64(2).i(0xFFFFFF, 0)
                     .i(-56, 4).b(0x42).i(9, 1, 5).p64(2).i(2).p64(8).b(1, 2, 3, 4, 5, 6, 7, 8)
                     .i(-56, 5).b(0x22).i(9)
                     .i(-55, 6, -23, 6, -46).b(0x1F).i(2, 2, 0, 4, 0x123))
    s["glyphs"] = (Stream().i(-55, 7, -23, 7, -17).p64(1).p64(32)
                   .p64(65).p64(9).p64(2).i(-1, 0, 10).b(0xAA, 0x80, 0x55, 0x00)
                   .i(-45).b(0x19).i(-62, 1, 5, -54, 8, -44).rect(0, 0, 30, 12))
    s["graphics"] = (Stream().i(-55, 8, -23, 8, -16, 0xAA00, 9, 0x801, 0, 9, 0x801, 8)
                     .i(9, 0x7FC, 1, 0).point(3, 4).i(13, 0, 2, 5, 3).b(1, 2, 3).i(0xFF)
                     .i(8, 1, 0, 0, 32, 24, 0, 0, 0, 0, 0, 22, 23, 2, 1, 2))
    s["lying_counts"] = (Stream().i(-40).p64(0x7FFFFFFF).rect(1, 1, 1, 1)
                         .i(-17).p64(3).p64(30).p64(1).p64(8).p64(1).i(0, 0, 8).b(0xFF)
                         .p64(2).p64(8).p64(4).i(0, 0, 8).b(1, 2, 3, 4))
    return s


def main():
    check = sys.argv[1] == "--check"
    out = sys.argv[-1]
    if not check:
        os.makedirs(out, exist_ok=True)
    for name, stream in seeds().items():
        path = os.path.join(out, name)
        if not check:
            with open(path, "wb") as f:
                f.write(bytes(stream.out))
            continue
        with open(path, "rb") as f:
            if f.read() != bytes(stream.out):
                sys.exit("%s differs from the encoder's output" % path)


if __name__ == "__main__":
    main()
