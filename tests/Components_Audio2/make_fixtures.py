#!/usr/bin/env python3
"""Makes the audio fixtures: 440 Hz tones written by Python's wave module, encoded by oggenc,
decoded by oggdec as the reference PCM, and damaged or cut copies of one stream.

usage: make_fixtures.py OUTDIR [--long]   (--long: only the 60 s stereo stream of the benchmark)
"""
import math
import os
import struct
import subprocess
import sys
import wave

# name: (rate, channels, seconds)
TONES = {
    "mono_22050": (22050, 1, 1.0),
    "mono_44100": (44100, 1, 1.0),
    "stereo_44100": (44100, 2, 2.0),
    "stereo_48000": (48000, 2, 1.0),
}
LONG = {"stereo_44100_60s": (44100, 2, 60.0)}


def write_tone(path, rate, channels, seconds):
    # Left (or only) channel at half scale, right at a quarter and a quarter turn later, so that
    # swapped or mixed channels show.
    frames = int(rate * seconds)
    data = bytearray()
    for i in range(frames):
        t = 2 * math.pi * 440 * i / rate
        samples = [0.5 * math.sin(t), 0.25 * math.sin(t + math.pi / 2)][:channels]
        data += struct.pack("<%dh" % channels, *(int(round(s * 32767)) for s in samples))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))


def ogg_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def with_crc(page):
    page = bytearray(page)
    page[22:26] = b"\0\0\0\0"
    page[22:26] = struct.pack("<I", ogg_crc(page))
    return bytes(page)


def page_length(stream, at=0):
    segments = stream[at + 26]
    return 27 + segments + sum(stream[at + 27:at + 27 + segments])


def page_starts(stream):
    starts, at = [], 0
    while at < len(stream):
        starts.append(at)
        at += page_length(stream, at)
    return starts


def make(outdir, tones):
    os.makedirs(outdir, exist_ok=True)
    for name, (rate, channels, seconds) in tones.items():
        wav = os.path.join(outdir, name + ".wav")
        ogg = os.path.join(outdir, name + ".ogg")
        write_tone(wav, rate, channels, seconds)
        subprocess.run(["oggenc", "-Q", "-q", "3", "--serial", "1", "-o", ogg, wav], check=True)
        subprocess.run(["oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o",
                        os.path.join(outdir, name + ".raw"), ogg], check=True)
        os.remove(wav)


def make_damaged(outdir):
    with open(os.path.join(outdir, "stereo_44100.ogg"), "rb") as f:
        stream = f.read()
    first = page_length(stream)
    # The identification packet's "vorbis" signature changed, with a page checksum that fits:
    # the page is sound, the header is not.
    page = bytearray(stream[:first])
    body = 27 + page[26]
    page[body + 1:body + 7] = b"vorbiz"
    with open(os.path.join(outdir, "damaged_header.ogg"), "wb") as f:
        f.write(with_crc(page) + stream[first:])
    # The stream cut in the middle of its last page.
    last = page_starts(stream)[-1]
    with open(os.path.join(outdir, "cut.ogg"), "wb") as f:
        f.write(stream[:last + page_length(stream, last) // 2])


def main():
    outdir = sys.argv[1]
    if "--long" in sys.argv[2:]:
        make(outdir, LONG)
        return
    make(outdir, TONES)
    make_damaged(outdir)
    open(os.path.join(outdir, "stamp"), "w").close()


if __name__ == "__main__":
    main()
