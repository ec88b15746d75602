#!/usr/bin/env python3
"""Request streams of the host's display requests, written with the Python host's display
request builder (tests/host/qvphost/display_requests.py: wire integers, raw bytes and compact
points in their long form, 0x70 and two wire integers). It writes request streams (an id, then
its fields, request after request) as seed files for the request fuzzer, and recorded batches: a session start and a batch of requests, with the peer's revision and the calls
of the object model (and the lines printed) that each must give, for the component's replay test:
    request_encoder.py SEEDS BATCHES           writes the streams and the batches
    request_encoder.py --check SEEDS BATCHES   fails unless the stored files are what it writes
A batch NAME is NAME.bin (the bytes) and NAME.txt ("revision R", then "call ..." and "printed ..."
lines); R is -1 for a peer whose revision is not known.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from qvphost.display_requests import Stream  # noqa: E402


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
    # Request 5 on window 3: an item inserted by position with bitmaps and a text, checked, then
    # deleted by the host's close command.
    s["system_menu"] = (Stream().i(-53, 3, 0, 0x8, 0, 5, 7, 0, 0x400, 0x18, 0, 0, 0xF060, 0, 6, 1, 2, 1)
                        .s("&Close").i(5, 11, 0xF060, 8, 5, 9, 0xF060, 0))
    s["lying_counts"] = (Stream().i(-40).p64(0x7FFFFFFF).rect(1, 1, 1, 1)
                         .i(-17).p64(3).p64(30).p64(1).p64(8).p64(1).i(0, 0, 8).b(0xFF)
                         .p64(2).p64(8).p64(4).i(0, 0, 8).b(1, 2, 3, 4))
    return s


SESSION = 7
INVALID = "Invalid requestID passed to DisplayClient::processRequest"
CAUGHT = "Caught exception in DisplayClient::processRequest"


def batch(body, revision=-1, start=True):
    """A session start (no reports) and one batch around body, as a peer of that revision sends it."""
    s = Stream()
    if start:
        s.i(-11, SESSION, 0, 0, 0, 0, 0)
    s.i(-43, 0)
    if revision >= 4:
        s.i(0, 0)  # the acknowledged lag and the baseline reset flag
    s.out += body.out
    return s.i(-44)


def batches():
    """name -> (revision, stream, calls, printed)"""
    b = {}
    # A run of a row and of a column (the length sent less 64), then the background history:
    # 24 sets the colour pushed last, 25 the one before it.
    b["runs_and_colour_histories"] = (-1, batch(
        Stream().i(-55, 1, -22, 9).i(-42).point(10, 20).i(-60).i(-39).point(10, 20).i(-60)
        .i(-32, 0x0000FF, -32, 0x00FF00, 24, 25)), [
        "createGraphics 1", "fillRectangle 1 9 10 20 14 20", "fillRectangle 1 9 10 20 10 24",
        "setBackgroundColor 1 0xff", "setBackgroundColor 1 0xff00", "setBackgroundColor 1 0xff00",
        "setBackgroundColor 1 0xff"], [])
    # Request 9: F = 0x801 takes the foreground from the history (index 0) without pushing it; F = 1
    # sends a colour, which is pushed, so that 33 (index 1) finds the first colour again.
    b["graphics_from_the_histories"] = (-1, batch(
        Stream().i(-55, 16, -16, 0xAA00, 9, 0x801, 0, 9, 0x1, 0x55, 33)), [
        "createGraphics 16", "setForegroundColor 16 0xaa00",
        "ChangeGraphics 16 0x801 0xaa00 0x0 0 0 (0 0) 2 0 0 0 dashes 0x0",
        "ChangeGraphics 16 0x1 0x55 0x0 0 0 (0 0) 2 0 0 0 dashes 0x0", "setForegroundColor 16 0xaa00"], [])
    # Text: F = 0x19, the glyph count -62 (two), glyph ints 1 and 5 (65 and 70), two horizontal
    # positions without a count (10, then 10 + 8), one vertical (20), the rect, no clips; then F = 0
    # with every count sent and a counted clip list.
    b["text_with_delta_coded_arrays"] = (-1, batch(
        Stream().i(-55, 2, -22, 5, -45).b(0x19).i(-62, 1, 5, -54, 8, -44).rect(0, 0, 30, 12)
        .i(-45).b(0).p64(1).i(0).p64(1).i(0).p64(2).i(0, -1).rect(1, 1, 1, 1).p64(1).rect(2, 2, 2, 2)), [
        "createGraphics 2", "drawText 2 5 glyphs 65 70 x 10 18 y 20 [0 0 30 12] clips 0",
        "drawText 2 5 glyphs 64 x 64 y 64 63 [1 1 2 2] clips 1 [2 2 4 4]"], [])
    # -56 with F = 0x22: the id, the flags and a cache key, nothing of an image; -46 with F = 0x1F:
    # only the source size, the two surface ints and the conversion colour.
    b["cached_surface_and_copy"] = (-1, batch(
        Stream().i(-55, 4, -56, 3).b(0x22).i(77).i(-46).b(0x1F).i(16, 8, 3, 2, 0x123)), [
        "createGraphics 4", "createDefinedSurface 3 0x0 1 bits 4 map 0 key 77 data evict",
        "drawSurface 4 3 0 0 16 8 to 0 0 16 8 from 5 clips 0 0x123 0xcc0020"], [])
    # -7: the rect code of the window's x and y and of its width and height as differences from
    # them, so a window whose x exceeds its width (or y its height) sends a negative size.
    windows = ((10, 6, 176, 136), (300, 40, 120, 90))
    body = Stream().i(-53, 5, 0, 0x8, 0)
    for x, y, width, height in windows:
        body.i(-7).rect(x, y, width - x, height - y)
    b["window_bounds_as_differences"] = (-1, batch(body), [
        "createWindow 5 0 8 0"] + ["setWindowBounds 5 %d %d %d %d" % w for w in windows], [])
    # Request 5 with operation 10 reads nothing more; 23 with the count 3 consumes three ints.
    b["system_menu_and_dropped_ints"] = (-1, batch(Stream().i(5, 10, 23, 3, 1, 2, 3, -35)), ["messageBeep"], [])
    # -54's depth and -3's second flag by the peer's revision (from 4 the batch has two more ints).
    for revision, depth, cursor in ((-1, 8, 0), (2, 0, 0), (3, 8, 0), (5, 8, 1)):
        b["revision_%s" % ("none" if revision < 0 else revision)] = (revision, batch(
            Stream().i(-54, 1).p64(1).p64(1).i(8).i(-3).b(1), revision), [
            "createSurface 1 1 1 %d" % depth, "showCursor 1 %d" % cursor], [])
    # Faults. -17: the records past the declared 30 bytes are read and dropped; the request after
    # them starts at its first byte.
    b["glyph_records_past_the_buffer"] = (-1, batch(
        Stream().i(-17).p64(3).p64(30).p64(1).p64(8).p64(1).i(0, 0, 8).b(0xFF)
        .p64(2).p64(8).p64(4).i(0, 0, 8).b(1, 2, 3, 4).p64(3).p64(0).p64(0).i(0, 0, 8).i(-16, 0x123456)), [
        "setFontGlyphs 3 28 1 0 0 0 8 0 0 0 1 0 0 0 1 0 0 0 0 0 0 0 8 0 0 0 ff 0 0 0",
        "setForegroundColor 0 0x123456"], [])
    # Request 9's history indexes outside 0-7: that part is not applied (its flag cleared).
    b["history_index_outside"] = (-1, batch(Stream().i(9, 0x801, 8, 9, 0x1002, -1)), [
        "ChangeGraphics 0 0x800 0x0 0x0 0 0 (0 0) 2 0 0 0 dashes 0x0",
        "ChangeGraphics 0 0x1000 0x0 0x0 0 0 (0 0) 2 0 0 0 dashes 0x0"], [])
    # Request 8's index outside the list changes nothing; the next request reads on.
    b["monitor_index_outside"] = (-1, batch(
        Stream().i(8, 2, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3200, 1024, 0, 0, 0, 0, 2, -35)), ["messageBeep"], [])
    # Negative counts are empty lists.
    b["negative_counts"] = (-1, batch(
        Stream().i(-40).p64(-5).i(16, -1, 12, -2**31, -33, -3, -25).p64(-100).i(23, -2)), [
        "fillRectangles 0 0 0", "DrawRectangles 0 0 0", "DrawPolyline 0 0 0", "setWindowStackOrder 0",
        "setColors 0 0 0"], [])
    # A count the data does not hold fails on the channel, once for the request and once for the
    # batch's next read; nothing reaches the model.
    b["lying_count"] = (-1, batch(Stream().i(-40).p64(0x7FFFFFFF).rect(1, 1, 1, 1)), [], [CAUGHT, CAUGHT])
    # Before session start the fields are read and the model is not called.
    b["before_session_start"] = (-1, batch(Stream().i(-41).rect(1, 1, 2, 2).i(1000), start=False), [], [INVALID])
    # Seventeen batches deep: the innermost fails unread, its host time (0) is an invalid id to the
    # batch around it, and one -44 is left over at the top.
    deep = Stream().i(-11, SESSION, 0, 0, 0, 0, 0)
    for _ in range(17):
        deep.i(-43, 0)
    deep.i(-35)
    for _ in range(17):
        deep.i(-44)
    b["batches_seventeen_deep"] = (-1, deep, ["messageBeep"], [CAUGHT, INVALID, INVALID])
    return b


def files():
    """file name -> bytes, for the seeds and for the batches."""
    seed_files = {name: bytes(stream.out) for name, stream in seeds().items()}
    batch_files = {}
    for name, (revision, stream, calls, printed) in batches().items():
        batch_files[name + ".bin"] = bytes(stream.out)
        text = ["revision %d" % revision] + ["call " + c for c in calls] + ["printed " + p for p in printed]
        batch_files[name + ".txt"] = ("\n".join(text) + "\n").encode()
        seed_files["batch_" + name] = bytes(stream.out)
    return seed_files, batch_files


def main():
    check = sys.argv[1] == "--check"
    seed_dir, batch_dir = sys.argv[-2], sys.argv[-1]
    for out, contents in zip((seed_dir, batch_dir), files()):
        if not check:
            os.makedirs(out, exist_ok=True)
        for name, data in contents.items():
            path = os.path.join(out, name)
            if not check:
                with open(path, "wb") as f:
                    f.write(data)
                continue
            with open(path, "rb") as f:
                if f.read() != data:
                    sys.exit("%s differs from the encoder's output" % path)


if __name__ == "__main__":
    main()
