"""Python's zlib as the outside inflater of streams that switch to stored blocks and back.

The oracle tool writes each frame through a DeflaterOutputStream and flushes it. For streams of
random bytes, of text and of both in turn, flushed at sizes from 1 byte to past the 32768-byte
buffer, with the connection's buffer and with one of 7 bytes, the least that zlib can flush into (each deflate call hands the sink a
few bytes at a time), Python must inflate every flush on its own to exactly its frame. Stored
blocks carry their bytes as they are, compressed ones do not: so text that follows incompressible
bytes must first appear verbatim (stored blocks switched on) and then compressed again within the
stream's probe distance (switched back). Runs the oracle tool given as the first argument."""

import random
import struct
import subprocess
import sys
import zlib

SYNC_MARKER = b"\x00\x00\xff\xff"
# How far the stream stores before it tries compressing again (StoredBlockSwitch), and the least
# input it judges at once.
PROBE_BYTES = 1 << 20
SAMPLE_BYTES = 32768
FLUSH_SIZES = (1, 5, 4096, 4101, 32767, 32768, 32769, 65536, 100003)
FEW_BYTES_FLUSH_SIZES = (1, 4101, 32768, 32769)
CONNECTION_BUFFER = 32768
FEW_BYTES_BUFFER = 7


def text(rng, n):
    words = [bytes(rng.choice(b"etaoinshrdlucmfwyp") for _ in range(rng.randint(2, 9))) for _ in range(400)]
    weights = [1.0 / (rank + 1) for rank in range(len(words))]
    out = bytearray()
    while len(out) < n:
        out += b" ".join(rng.choices(words, weights, k=rng.randint(4, 14))) + b".\n"
    return bytes(out[:n])


def phases(rng, kinds):
    """Frames' worth of bytes per phase: (kind, bytes)."""
    return [(kind, rng.randbytes(n) if kind == "random" else text(rng, n)) for kind, n in kinds]


def frames_of(parts, flush):
    """Each phase cut into frames of flush bytes: (kind, frame)."""
    out = []
    for kind, data in parts:
        out += [(kind, data[i:i + flush]) for i in range(0, len(data), flush)]
    return out


def run(tool, size, frames):
    data = b"".join(struct.pack(">I", len(f)) + f for _, f in frames)
    result = subprocess.run([tool, "deflate", str(size)], input=data, capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"deflate failed: {result.stderr.decode(errors='replace')}")
    out, pos = [], 0
    while pos < len(result.stdout):
        (n,) = struct.unpack_from(">I", result.stdout, pos)
        out.append(result.stdout[pos + 4:pos + 4 + n])
        pos += 4 + n
    return out


def round_trip(name, frames, flushed):
    if len(flushed) != len(frames):
        return f"{name}: {len(flushed)} flushes for {len(frames)} frames"
    inflater = zlib.decompressobj()
    for i, ((_, frame), sent) in enumerate(zip(frames, flushed)):
        if not sent.endswith(SYNC_MARKER):
            return f"{name}, flush {i}: does not end with 00 00 FF FF"
        if inflater.decompress(sent) != frame:
            return f"{name}, flush {i}: Python inflates other bytes"
    return None


def stored(frame, sent):
    """Whether the frame went out in stored blocks: its first bytes appear as they are."""
    return frame[:min(len(frame), 512)] in sent


def compressed(frame, sent):
    return len(sent) < 0.7 * len(frame)


def check_text_after_random(name, frames, flushed, flush):
    """In a phase of text that follows random bytes: stored first (when a whole stretch that the
    stream judges lay in the random bytes), compressed again within the probe distance, and
    compressed from then on."""
    failures = []
    start = None
    random_run = 0
    for i, (kind, frame) in enumerate(frames):
        if kind == "random":
            random_run += len(frame)
            continue
        if i > 0 and frames[i - 1][0] == "random":
            start = i
            judged = random_run >= SAMPLE_BYTES + 2 * flush
            random_run = 0
            if judged and not stored(frames[i][1], flushed[i]):
                failures.append(f"{name}, flush {i}: text right after random bytes is not stored")
            reach = PROBE_BYTES + 2 * max(flush, SAMPLE_BYTES)
            seen, back = 0, None
            for j in range(i, len(frames)):
                if frames[j][0] != "text":
                    break
                if back is None and compressed(frames[j][1], flushed[j]):
                    back = j
                if back is None:
                    seen += len(frames[j][1])
                elif not compressed(frames[j][1], flushed[j]):
                    failures.append(f"{name}, flush {j}: text stored again after compressing")
                    break
            if back is None or seen > reach:
                failures.append(f"{name}, flush {i}: text still stored after {seen} bytes")
    if start is None:
        failures.append(f"{name}: no text after random bytes")
    return failures


def main():
    tool = sys.argv[1]
    rng = random.Random(47)
    failures = []
    for size, flushes in ((CONNECTION_BUFFER, FLUSH_SIZES), (FEW_BYTES_BUFFER, FEW_BYTES_FLUSH_SIZES)):
        for flush in flushes:
            # One-byte flushes cost more in markers than anything saves: short streams suffice.
            scale = 1 if flush >= 64 else 16
            cases = {
                "random": [("random", 1280 * 1024 // scale)],
                "text": [("text", 1280 * 1024 // scale)],
                "mixed": [("random", 320 * 1024 // scale), ("text", 1280 * 1024 // scale),
                          ("random", 96 * 1024 // scale), ("text", 1280 * 1024 // scale)],
            }
            for kind, plan in cases.items():
                name = f"{kind}, buffer {size}, flushed every {flush}"
                frames = frames_of(phases(rng, plan), flush)
                flushed = run(tool, size, frames)
                failure = round_trip(name, frames, flushed)
                if failure:
                    failures.append(failure)
                    continue
                plain = sum(len(f) for _, f in frames)
                sent = sum(len(s) for s in flushed)
                # With a few bytes of room zlib may repeat a flush marker: sizes are judged only
                # with the connection's buffer.
                sizes_judged = size == CONNECTION_BUFFER
                if sizes_judged and kind == "random" and sent > plain * 1.001 + 11 * len(frames):
                    failures.append(f"{name}: {sent} bytes sent for {plain} incompressible ones")
                if sizes_judged and kind == "text" and sent > plain * (0.7 if flush >= 4096 else 8):
                    failures.append(f"{name}: text compressed to {sent} of {plain} bytes")
                if kind == "text" and flush >= 64 and any(stored(f, s) for (_, f), s in zip(frames, flushed)):
                    failures.append(f"{name}: text alone went out stored")
                if kind == "mixed" and flush >= 4096:
                    failures += check_text_after_random(name, frames, flushed, flush)
    for failure in failures:
        print(failure)
    print(f"stored blocks oracle: {len(failures)} differences")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
