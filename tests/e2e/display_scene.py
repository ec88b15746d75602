"""The picture of the whole session's display step: one host window at a known place holding
solid fills, a 64 x 64 24-bit image copied with SRCCOPY and an 8 x 8 pattern fill (no lines,
whose end pixels PIL would not settle). The same list of drawing operations is written as display
requests (through the Python host's request builder) and painted with PIL, which gives the
picture the screen must show. Fill rectangles are inclusive of their right and bottom edges, as
the display's are; host colours are 0x00BBGGRR."""

import random

from PIL import Image, ImageDraw

from qvphost.display_requests import Stream

WINDOW_ID = 7
WINDOW = (100, 80, 200, 150)      # x, y, width, height on the screen
TAKES_FOCUS = 0x4                 # window style bit: a window that may take the focus
COLOUR_MAP = 1
GRAPHICS = 1
WINDOW_SURFACE = 20
IMAGE_SURFACE = 21
PATTERN_SURFACE = 22
BITS_24 = 4                       # the bits-per-pixel code of a defined surface
SRCCOPY_FLAGS = 0x01 | 0x04 | 0x08 | 0x10 | 0x80   # source at 0,0, same size, no clips, SRCCOPY, colour 0


def rgb(colour):
    return colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF


class Scene:
    """Operations in window coordinates: ("fill", colour, l, t, r, b), ("image", picture, x, y),
    ("pattern", picture, origin x, origin y, l, t, r, b); pictures are PIL RGB images."""

    def __init__(self, seed=24):
        generator = random.Random(seed)
        self.image = Image.frombytes("RGB", (64, 64), generator.randbytes(64 * 64 * 3))
        self.pattern = Image.frombytes("RGB", (8, 8), generator.randbytes(8 * 8 * 3))
        width, height = WINDOW[2], WINDOW[3]
        self.operations = [
            ("fill", 0x00336699, 0, 0, width - 1, height - 1),
            ("fill", 0x000000FF, 10, 10, 49, 29),
            ("fill", 0x0000FF00, 60, 10, 99, 29),
            ("fill", 0x00FF0000, 110, 10, 149, 29),
            ("image", self.image, 20, 50),
            ("pattern", self.pattern, 3, 5, 100, 50, 187, 137),
        ]

    def requests(self):
        """The batch's requests: the window with a surface of its own, shown, and the drawing."""
        x, y, width, height = WINDOW
        # -7 sends the bounds in the rect code: the width and height as differences from x and y.
        s = (Stream().i(-58, COLOUR_MAP, -53, WINDOW_ID, 0, TAKES_FOCUS, 0).i(-7).rect(x, y, width - x, height - y)
             .i(-54, WINDOW_SURFACE).p64(width).p64(height).i(24).i(-9).i(-4).b(1, 0)
             .i(-55, GRAPHICS))
        for operation in self.operations:
            kind = operation[0]
            if kind == "fill":
                _, colour, left, top, right, bottom = operation
                s.i(-16, colour, -41).rect(left, top, right - left, bottom - top)
            elif kind == "image":
                _, picture, left, top = operation
                self._define(s, IMAGE_SURFACE, picture)
                s.i(-22, WINDOW_SURFACE, -46).b(SRCCOPY_FLAGS).i(picture.width, picture.height)
                s.point(left, top).i(WINDOW_SURFACE, IMAGE_SURFACE - WINDOW_SURFACE)
            else:
                _, picture, origin_x, origin_y, left, top, right, bottom = operation
                self._define(s, PATTERN_SURFACE, picture)
                s.i(-22, WINDOW_SURFACE, -15, PATTERN_SURFACE, -14).point(origin_x, origin_y)
                s.i(-41).rect(left, top, right - left, bottom - top).i(-15, 0)
        return s

    @staticmethod
    def _define(stream, surface, picture):
        """Request -56: an uncompressed 24-bit image, rows bottom-up in B, G, R order, each
        padded to four bytes."""
        row_length = (3 * picture.width + 3) // 4 * 4
        data = bytearray()
        for row in reversed(range(picture.height)):
            line = bytearray()
            for column in range(picture.width):
                red, green, blue = picture.getpixel((column, row))
                line += bytes((blue, green, red))
            data += line + bytes(row_length - len(line))
        stream.i(-56, surface).b(BITS_24).p64(picture.width).i(picture.height).p64(len(data)).raw(bytes(data))

    def picture(self):
        """What the window must show, painted by PIL."""
        canvas = Image.new("RGB", WINDOW[2:])
        draw = ImageDraw.Draw(canvas)
        for operation in self.operations:
            kind = operation[0]
            if kind == "fill":
                _, colour, left, top, right, bottom = operation
                draw.rectangle((left, top, right, bottom), fill=rgb(colour))
            elif kind == "image":
                _, picture, left, top = operation
                canvas.paste(picture, (left, top))
            else:
                _, picture, origin_x, origin_y, left, top, right, bottom = operation
                # The pattern is tiled from its origin in the pixels of the backing store, where the
                # window's surface starts at the window's place.
                tiled = Image.new("RGB", (right - left + 1 + 16, bottom - top + 1 + 16))
                for ty in range(0, tiled.height, picture.height):
                    for tx in range(0, tiled.width, picture.width):
                        tiled.paste(picture, (tx, ty))
                shift_x = (WINDOW[0] + left - origin_x) % picture.width
                shift_y = (WINDOW[1] + top - origin_y) % picture.height
                canvas.paste(tiled.crop((shift_x, shift_y, shift_x + right - left + 1, shift_y + bottom - top + 1)),
                             (left, top))
        return canvas
