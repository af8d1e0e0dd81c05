#!/usr/bin/env python3
"""Checks a picture: a PNG of the given size, and optionally enough pixels of given colours.

usage: png_check.py FILE WIDTH HEIGHT [RRGGBB:MIN_PIXELS | RRGGBB:none ...]

A pixel counts for a colour when each channel is within 2 of it: the cores of lines, bars and
cells match, while the anti-aliased greys of text and grid lines rarely do. MIN_PIXELS is chosen
above what the colour's key sample alone gives, so a curve or a set of cells that did not get
drawn is caught. "none" asks for no pixel of the colour at all: a curve that must not be drawn.
Exit status 0 when everything holds, else 1 with the reasons on standard error.
"""
import collections
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
TOLERANCE = 2


def chunks(data):
    at = len(PNG_SIGNATURE)
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def pixel_rows(width, height, channels, raw):
    """Undoes the per-row filters of an 8-bit, non-interlaced image."""
    stride = width * channels
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        row = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, previous))
        elif kind in (1, 3, 4):
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                up = previous[i]
                if kind == 1:
                    row[i] = (row[i] + left) & 0xFF
                elif kind == 3:
                    row[i] = (row[i] + ((left + up) >> 1)) & 0xFF
                else:
                    up_left = previous[i - channels] if i >= channels else 0
                    row[i] = (row[i] + paeth(left, up, up_left)) & 0xFF
        yield row
        previous = row


def colour_counts(width, height, colour_type, raw, wanted):
    channels = {2: 3, 6: 4}[colour_type]
    # Count each distinct colour once, then sum the ones near each wanted colour: a picture has
    # few distinct colours, so this is much cheaper than comparing pixel by pixel.
    seen = collections.Counter()
    for row in pixel_rows(width, height, channels, raw):
        seen.update(zip(row[0::channels], row[1::channels], row[2::channels]))
    counts = dict.fromkeys(wanted, 0)
    for rgb, number in seen.items():
        for colour in wanted:
            if all(abs(rgb[i] - colour[i]) <= TOLERANCE for i in range(3)):
                counts[colour] += number
    return counts


def check(path, width, height, colour_checks):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(PNG_SIGNATURE):
        return [f"{path}: not a PNG file (no PNG signature)"]
    # The first chunk of every PNG is IHDR: width and height as big-endian 32-bit numbers.
    if data[12:16] != b"IHDR":
        return [f"{path}: no IHDR chunk where a PNG has it"]
    got_width, got_height, depth, colour_type, _, _, interlace = struct.unpack(
        ">IIBBBBB", data[16:29])
    if (got_width, got_height) != (width, height):
        return [f"{path}: {got_width}x{got_height} pixels, expected {width}x{height}"]
    if not colour_checks:
        return []
    if depth != 8 or colour_type not in (2, 6) or interlace != 0:
        return [f"{path}: colours not checked: bit depth {depth}, colour type {colour_type}, "
                f"interlace {interlace}"]
    wanted = {}
    for colour_check in colour_checks:
        hex_colour, minimum = colour_check.split(":")
        wanted[tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4))] = (hex_colour, minimum)
    raw = zlib.decompress(b"".join(body for kind, body in chunks(data) if kind == b"IDAT"))
    counts = colour_counts(width, height, colour_type, raw, list(wanted))
    problems = []
    for colour, (name, minimum) in wanted.items():
        if minimum == "none":
            if counts[colour] > 0:
                problems.append(f"{path}: {counts[colour]} pixels of #{name}, expected none")
        elif counts[colour] < int(minimum):
            problems.append(f"{path}: {counts[colour]} pixels of #{name}, expected at least "
                            f"{minimum}")
    return problems


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(argv[1], int(argv[2]), int(argv[3]), argv[4:])
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
