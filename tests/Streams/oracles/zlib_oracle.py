"""Python's zlib as the oracle for the compressed streams, in both directions.

Our deflate output (one sync flush per message) must be inflated by Python message by
message, each flush ending in 00 00 FF FF; Python's Z_SYNC_FLUSH output must be inflated by
us, each flush on its own. Runs the oracle tool given as the first argument."""

import random
import struct
import subprocess
import sys
import zlib

SYNC_MARKER = b"\x00\x00\xff\xff"


def messages(seed):
    rng = random.Random(seed)
    words = [b"stream", b"request", b"channel", b"bridge", b"reply", b"window", b"\x00\x01", b" "]
    out = [b"", b"x", bytes(range(256))]
    for i in range(60):
        if i % 4 == 0:
            out.append(rng.randbytes(rng.randint(1, 70000)))
        else:
            out.append(b"".join(rng.choice(words) for _ in range(rng.randint(1, 9000))))
    return out


def run(tool, args, data):
    result = subprocess.run([tool] + args, input=data, capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{args[0]} failed: {result.stderr.decode(errors='replace')}")
    return result.stdout


def check_our_deflate(tool, size):
    plain = messages(size)
    frames = b"".join(struct.pack(">I", len(m)) + m for m in plain)
    out = run(tool, ["deflate", str(size)], frames)
    inflater = zlib.decompressobj()
    pos = 0
    for i, message in enumerate(plain):
        (n,) = struct.unpack_from(">I", out, pos)
        flushed = out[pos + 4:pos + 4 + n]
        pos += 4 + n
        if i == 0 and not flushed.startswith(b"\x78"):
            return f"buffer {size}: no zlib header"
        if not flushed.endswith(SYNC_MARKER):
            return f"buffer {size}, message {i}: the flush does not end with 00 00 FF FF"
        if inflater.decompress(flushed) != message:
            return f"buffer {size}, message {i}: Python inflates other bytes"
    if pos != len(out):
        return f"buffer {size}: more flushes than messages"
    return None


def check_our_inflate(tool, level):
    plain = messages(100 + level)
    deflater = zlib.compressobj(level)
    frames = b""
    for i, message in enumerate(plain):
        flushed = deflater.compress(message) + deflater.flush(zlib.Z_SYNC_FLUSH)
        if not flushed.endswith(SYNC_MARKER):
            return f"Python's flush {i} does not end with 00 00 FF FF"
        frames += struct.pack(">II", len(message), len(flushed)) + flushed
    if run(tool, ["inflate"], frames) != b"".join(plain):
        return f"level {level}: we inflate other bytes than Python deflated"
    return None


def main():
    tool = sys.argv[1]
    failures = [f for f in (check_our_deflate(tool, s) for s in (4096, 32768, 64)) if f]
    failures += [f for f in (check_our_inflate(tool, level) for level in (6, 1, 9, 0)) if f]
    for failure in failures:
        print(failure)
    print(f"zlib oracle: {len(failures)} differences")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
