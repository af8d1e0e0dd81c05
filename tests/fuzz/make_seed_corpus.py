#!/usr/bin/env python3
"""Writes the seed inputs of the three fuzz targets under corpus/<target>/seed-*.

The seeds are the records and layouts the programs meet, and the edge cases of the reading and
rendering rules, in each harness's input format. Inputs that the fuzzer found to break something
(a fault, or a harness that let through a layout asking for minutes of work) are kept beside
them as found-* files and are not written here.
"""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


# fuzz_read_values: a byte of target kinds (bit set: integer), a target count, the text.
def list_input(kinds, count, text):
    return bytes([kinds, count]) + text.encode("latin-1")


list_seeds = {
    "three_reals": (0x00, 3, "1 2 3\n1,2,3\n1, 2 ,3\n1\t2\t3\n1\n2\n3\n"),
    "three_ints_nulls": (0x07, 3, "1,,3\n,2,3\n"),
    "repeats": (0x00, 3, "2*5 7\n3* \n3*,\n2*5,,7\n"),
    "bad_repeats": (0x07, 3, "0*5\n"),
    "minus_repeat": (0x00, 3, "-2*5\n"),
    "slash": (0x00, 4, "1 2 / 4\n"),
    "real_forms": (0x00, 1, "1.5\n+1.5\n.5\n5.\n1.5e3\n1.5E+3\n1.5d3\n1.5D-3\n1.5-3\n"),
    "bad_exponent": (0x00, 1, "1.5e+\n"),
    "int_forms": (0x01, 1, "12+3\n-7\n0\n2147483647\n-2147483648\n"),
    "int_point": (0x01, 1, "5.\n"),
    "logicals": (0x00, 1, ".TRUE.\n"),
    "quote": (0x00, 1, "'x'\n"),
    "evapday_site": (0x10, 5, "0.23 1.0 52.0 2.0 2\n"),
    "evapday_day": (0x07, 8, "2010 7 1 20.0 70.0 8.0 3.0 1.5\n2010 7 2 18.0 80.0 2.0 4.0 0.0\n"),
    "soil_file": (0x00, 1, "1.0E-8      r0     reference flux\n0.40 note\n"),
    "steady_tmp": (0x01, 2, "   0  0.4000000000  -0.1000000000E-07\n  12  0.3991234567   0.1234567890E-08\n"),
    "heading_skips": (0x00, 0, "heading of any text\n\n"),
    "carriage_returns": (0x00, 2, "1.5\r\n2.5\r\n"),
    "no_last_newline": (0x00, 2, "1.5 2.5"),
    "long_digits": (0x00, 1, "1" + "0" * 60 + "\n0." + "0" * 50 + "1\n" + "9" * 45 + ".9\n"),
    "exponent_limits": (0x00, 1, "1e99999999\n1e-99999999\n1e100000000\n"),
    "range_ends": (0x00, 1, "1.7976931348623157e308\n1.8e308\n4.9e-324\n2.4e-324\n2.5e-324\n"),
    "nul_byte": (0x00, 2, "1.5\x002.5\n"),
}
for name, (kinds, count, text) in list_seeds.items():
    write("fuzz_read_values", name, list_input(kinds, count, text))


# fuzz_layout_render: a length byte and the layout, then items: a kind byte (0 integer, 1 real,
# 2 text) and the value; numbers carry three bytes for their own field's width and decimals.
def integer(v, w=7, d=0):
    return bytes([0]) + struct.pack("<i", v) + bytes([w, d, 0])


def real(v, w=17, d=10):
    return bytes([1]) + struct.pack("<d", v) + bytes([w & 0xFF, d & 0xFF, (w >> 8) | ((d >> 8) << 2)])


def text(t):
    return bytes([2, len(t)]) + t.encode("latin-1")


def layout_input(layout, *items):
    return bytes([len(layout)]) + layout.encode("latin-1") + b"".join(items)


inf = float("inf")
nan = float("nan")
layout_seeds = {
    "log_real": layout_input("(A,E17.10)(A,I7)", text("# kv     = "), real(1.0e-5)),
    "log_integer": layout_input("(A,I7)", text("# iz     = "), integer(100)),
    "progress": layout_input("(I4,A3,I4,3(2X,F12.10))", integer(1), text(" / "), integer(100),
                             real(0.25, 12, 10), real(0.3, 12, 10), real(0.35, 12, 10)),
    "profile": layout_input("(I4,2X,F12.10,2X,E17.10)", integer(0), real(0.3, 12, 10), real(-1.5e-7)),
    "evapday": layout_input("(I4,2(1X,I2),1X,I3,1X,F9.6,1X,F11.6,1X,F5.1,1X,F6.1)", integer(1999),
                            integer(1), integer(12), integer(1), real(0.5, 9, 6), real(123.4, 11, 6),
                            real(12.3, 5, 1), real(123.4, 6, 1)),
    "grid_row": layout_input("(200(1X,F6.1))", *[real(v / 10.0, 6, 1) for v in (25, -5, 0, 99999, -9999)]),
    "point": layout_input("(F5.1,1X,F5.1,1X,F12.6)", real(0.5, 5, 1), real(199.5, 5, 1), real(-1000.0, 12, 6)),
    "blanks_in_numbers": layout_input("( I4 , 2 X , F12 . 10 )", integer(-5, 4), real(0.25, 12, 10)),
    "no_commas": layout_input("(I4 2X F12.10)", integer(0, 4), real(-0.25, 12, 10)),
    "trailing_comma": layout_input("(I4,)", integer(123456789), integer(-123456)),
    "empty": layout_input("()", integer(1), real(1.5)),
    "reversion": layout_input("(A,I7)", text("a"), integer(1), text("b"), integer(2)),
    "dropped_move": layout_input("(I4,A3,I4,3(2X,F12.10))", integer(1), text(" / "), integer(2)),
    "e_forms": layout_input("(E17.10,E16.10,E15.10,E14.10)", real(1.5), real(-1.5, 16, 10),
                            real(123456.789, 15, 10), real(1.0e100, 14, 10), real(-2.5e-150),
                            real(9.99999999996e-5)),
    "f_ties": layout_input("(F6.1,F6.1,F5.0,F5.0,F5.1)", real(0.25, 6, 1), real(-0.05, 6, 1),
                           real(2.5, 5, 0), real(3.5, 5, 0), real(-99.95, 5, 1)),
    "non_finite": layout_input("(F6.1,E12.4,F3.0,E4.1)", real(inf, 6, 1), real(-inf, 12, 4),
                               real(nan, 3, 0), real(-0.0, 4, 1)),
    "wide_decimals": layout_input("(F400.350,E60.45)", real(1.0e-300, 400, 350), real(5.0e-324, 60, 45)),
    "text_widths": layout_input("(A3,A3,A3,A)", text(" / "), text("ab"), text("abcd"), text("")),
    "nested": layout_input("(2(3(I2,1X),2X),F4.1)", *[integer(i, 2) for i in range(8)]),
    "not_a_layout": layout_input("I4)", integer(1)),
    "unclosed": layout_input("(I4,2X", integer(1)),
    "unknown_item": layout_input("(I4,Q5)", integer(1)),
    "wide_count": layout_input("(99999999I1)", integer(1)),
}
for name, data in layout_seeds.items():
    write("fuzz_layout_render", name, data)


# fuzz_read_record: a mode byte. Odd: fields a, p, n, b and a target count (bit 7 of the mode:
# tenthgrid's (I9,200I5) with 201 targets), then the records. Even: a length byte, the layout,
# a target count, the records.
def model_input(a, p, n, b, targets, records):
    return bytes([1, a - 1, p, n - 1, b - 1, targets]) + records.encode("latin-1")


def tenthgrid_input(records):
    return bytes([0x81]) + records.encode("latin-1")


def layout_read_input(layout, targets, records):
    return bytes([0, len(layout)]) + layout.encode("latin-1") + bytes([targets]) + records.encode("latin-1")


full_row = "%9d" % 1 + "".join("%5d" % (v * 7 % 20000 - 9999) for v in range(200))
field_seeds = {
    "full_row": tenthgrid_input(full_row + "\n"),
    "short_row": tenthgrid_input(full_row[:759] + "\n"),
    "empty_row": tenthgrid_input("\n"),
    "long_row": tenthgrid_input(full_row + "tail of the record\n"),
    "last_row_without_newline": tenthgrid_input(full_row),
    "short_last_row": tenthgrid_input(full_row[:500]),
    "comma": tenthgrid_input("12,34\n"),
    "fields": model_input(5, 0, 5, 5, 5, "  -12  1 212        +\n     \n"),
    "point": model_input(5, 0, 5, 5, 2, "    1  1.5\n"),
    "tab": model_input(5, 0, 5, 5, 2, "    1 \t  3\n"),
    "carriage_return": model_input(3, 0, 2, 3, 3, "  1  2\r\n  3  4\r\n"),
    "moves": model_input(3, 2, 2, 4, 7, "  1xx   2   3\n  4\n  5yy   6\n"),
    "reversion": model_input(2, 0, 1, 2, 6, " 1 2\n 3 4\n 5 6\n"),
    "nul": model_input(4, 0, 1, 4, 2, "  12\x0034\n"),
    "layout_tenthgrid": layout_read_input("(I9,200I5)", 64, full_row + "\n"),
    "layout_groups": layout_read_input("(2X,I3,3(I2,1X))", 12, "xx123 1 2 3\n  4 5 6 7\n"),
    "layout_no_data": layout_read_input("(5X)", 3, "abc\ndef\n"),
    "layout_real_item": layout_read_input("(F6.1)", 1, "   1.5\n"),
    "layout_bad": layout_read_input("(I9,200I5", 2, "1\n"),
}
for name, data in field_seeds.items():
    write("fuzz_read_record", name, data)
