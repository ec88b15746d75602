#!/usr/bin/env python3
"""Outside view of the per-user data files: a 32-bit little-endian length, then the bytes.

  user_files.py make DIR          writes the fixture files of the cached-password tests into DIR
  user_files.py check DIR JSON    checks DIR against JSON {"name": hex blob | "fixture", ...}:
                                  exactly these entries, each written file a regular file of
                                  mode 0600 holding struct('<I') len + blob, DIR itself 0700
  user_files.py id FILE           prints the client id of FILE after checking its form
"""
import json
import os
import stat
import struct
import sys
import uuid


def fail(message):
    print(message)
    sys.exit(1)


def make(directory):
    fixtures = {
        "empty.dat": struct.pack("<I", 0),
        "short.dat": b"\x01\x00",
        "lying.dat": struct.pack("<I", 100) + b"abc",
        "huge.dat": struct.pack("<I", 0xFFFFFFFF) + b"abc",
        "extra.dat": struct.pack("<I", 3) + b"abcXYZ",
        "wide.dat": struct.pack("<I", 2) + b"hi",
    }
    for name, data in fixtures.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    os.chmod(os.path.join(directory, "wide.dat"), 0o644)


def check(directory, expected):
    mode = stat.S_IMODE(os.lstat(directory).st_mode)
    if mode != 0o700:
        fail(f"{directory}: mode {mode:o}, not 700")
    present = sorted(os.listdir(directory))
    if present != sorted(expected):
        fail(f"entries {present}, expected {sorted(expected)}")
    for name, blob in expected.items():
        if blob == "fixture":
            continue
        path = os.path.join(directory, name)
        info = os.lstat(path)
        if not stat.S_ISREG(info.st_mode) or stat.S_IMODE(info.st_mode) != 0o600:
            fail(f"{name}: mode {info.st_mode:o}, not a regular file of mode 600")
        with open(path, "rb") as f:
            data = f.read()
        (length,) = struct.unpack("<I", data[:4])
        if data[4:] != bytes.fromhex(blob) or length != len(data) - 4:
            fail(f"{name}: length {length} and bytes {data[4:].hex()}, expected {blob}")


def client_id(path):
    info = os.lstat(path)
    if stat.S_IMODE(info.st_mode) != 0o600:
        fail(f"{path}: mode {info.st_mode:o}")
    with open(path, "rb") as f:
        data = f.read()
    (length,) = struct.unpack("<I", data[:4])
    text = data[4:].decode("ascii")
    if length != 36 or len(text) != 36 or str(uuid.UUID(text)) != text:
        fail(f"{path}: length {length}, text {text!r}")
    print(text, end="")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "check":
        check(sys.argv[2], json.loads(sys.argv[3]))
    else:
        client_id(sys.argv[2])
