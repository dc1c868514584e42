#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz/corpus/filter_frame/ (layout in
fuzz/frame_case.h). Run from anywhere; rewrites only the seeds it names."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "filter_frame")

DEFAULT_TRACKS = [50, 0, 50, 50, 50, 50]
DEFAULT_CHECKS = [1, 1, 1, 0, 1, 1, 0]
# Check box values other than 0 and 1, by the byte that selects them.
ODD = {2: 0xC0, -1: 0xC1, 257: 0xC2, 65537: 0xC3, -(2**31): 0xC4, 2**31 - 1: 0xC5,
       -255: 0xC6, 3: 0xC7}
RAW, PALETTE, NOMINAL = 0, 1, 2
SKIN, BLUR_MODE2, BLUR5X5, SHOW_STRENGTH, INTERLACE, TWO_PASS, SHOW_INTERLACE = range(7)


def check_byte(v):
    return v if v in (0, 1) else ODD[v]


def side(v):
    """A side above 40 needs the top bit set (frame_case.h): 301 x 109 + v."""
    return v if v <= 40 else 301 * 109 + v


def case(width, height, samples, mode, tracks=None, checks=None, saving=0, shape=0, pad=0):
    tracks = tracks or DEFAULT_TRACKS
    checks = checks or DEFAULT_CHECKS
    head = struct.pack("<HHBB", side(width), side(height), shape, pad)
    head += bytes(tracks)
    head += bytes(check_byte(c) for c in checks)
    head += bytes([check_byte(saving), mode])
    return head + samples


def raw(pixels):
    return b"".join(struct.pack("<hhh", *p) for p in pixels)


def palette(colours, indexes):
    out = raw(colours + [(0, 0, 0)] * (4 - len(colours)))
    for i in range(0, len(indexes), 4):
        group = indexes[i:i + 4]
        out += bytes([sum(v << (2 * k) for k, v in enumerate(group))])
    return out


def nominal(pixels):
    return b"".join(struct.pack("<Hbb", y, cb // 4, cr // 4) for y, cb, cr in pixels)


def checks_with(**on):
    names = ["skin", "mode2", "blur5", "strength", "interlace", "two_pass", "show_interlace"]
    c = list(DEFAULT_CHECKS)
    for name, value in on.items():
        c[names.index(name)] = value
    return c


def seeds():
    s = {}
    s["empty"] = b""
    # One column alternating 0 and 4095 over 8 rows: CountCombs counts 2.
    s["comb_column_8"] = case(1, 8, palette([(0, 0, 0), (4095, 0, 0)], [0, 1] * 4), PALETTE,
                              checks=checks_with(show_interlace=1))
    # Even rows 0, odd rows 4095: judged interlaced, the even field holds no comb.
    w, h = 300, 240
    stripes = palette([(0, 0, 0), (4095, 0, 0)], ([0] * w + [1] * w) * (h // 2))
    s["stripes_view"] = case(w, h, stripes, PALETTE, checks=checks_with(show_interlace=1))
    s["stripes_separated"] = case(w, h, stripes, PALETTE, pad=7)
    s["stripes_strength_saving"] = case(w, h, stripes, PALETTE,
                                        checks=checks_with(strength=1, show_interlace=1), saving=1)
    # Twelve rows with two equal rows in the middle break the alternation.
    column = [0, 4095, 0, 4095, 4095, 0, 4095, 0, 4095, 0, 4095, 0]
    s["comb_broken_12"] = case(1, 12, palette([(0, 0, 0), (4095, 0, 0)],
                                              [1 if v else 0 for v in column]), PALETTE,
                               checks=checks_with(show_interlace=1))
    # Flat areas and an edge, both modes, with and without the 5x5 ring.
    flat = nominal([(1000, 0, 0)] * 16 + [(3000, 0, 0)] * 16)
    s["flat_edge_mode2"] = case(32, 16, flat, NOMINAL)
    s["flat_edge_mode1_3x3"] = case(32, 16, flat, NOMINAL, checks=checks_with(mode2=0, blur5=0))
    s["flat_7_low_threshold"] = case(24, 24, nominal([(7, 0, 0)]), NOMINAL, tracks=[1, 0, 50, 50, 50, 50])
    s["strength_view_range2"] = case(64, 40, nominal([(500, 0, 0), (520, 0, 0), (2600, 0, 0)]),
                                     NOMINAL, tracks=[50, 2, 100, 50, 50, 50],
                                     checks=checks_with(strength=1))
    # Skin tones next to dark and bright luma.
    s["skin"] = case(20, 20, nominal([(2000, -100, 300), (2000, -100, 300), (100, 0, 0),
                                      (3500, 200, -200)]), NOMINAL)
    # Luma outside 0..4095 and the extreme 16-bit values.
    s["luma_out_of_range"] = case(9, 7, raw([(-5, 0, 0), (5000, 10, -10), (-32768, -32768, 32767),
                                             (32767, 32767, -32768), (4096, 0, 0)]), RAW)
    s["extremes_view"] = case(5, 9, raw([(32767, 0, 0), (-32768, 0, 0)]), RAW,
                              tracks=[50, 0, 50, 0, 0, 0], checks=checks_with(show_interlace=1))
    # Border rules on the smallest frames, 5x5 ring on.
    for w, h in [(1, 1), (2, 2), (3, 3), (4, 3), (3, 4), (1, 7), (7, 1), (2, 5), (5, 2)]:
        s["tiny_%dx%d" % (w, h)] = case(w, h, nominal([(300, 0, 0), (310, 4, -4), (2000, 0, 0)]),
                                        NOMINAL, pad=3)
    s["zero_width_rows"] = case(0, 9, b"", RAW, pad=5)
    # Check box and isSaving values other than 0 and 1.
    s["odd_checks"] = case(16, 12, nominal([(800, 0, 0), (820, 0, 0)]), NOMINAL,
                           checks=[257, 2, 65537, -1, 1, -255, 1], saving=2)
    s["odd_checks_view"] = case(16, 12, stripes[:400], PALETTE,
                                checks=[1, 1, 1, 3, 1, 2**31 - 1, 1], saving=-(2**31))
    # Geometries that grow the work buffers: tall, wide and a long stride.
    s["tall_grows_columns"] = case(3, 250, nominal([(600, 0, 0), (4095, 0, 0)]), NOMINAL, shape=1)
    s["wide_grows_line"] = case(300, 3, nominal([(600, 0, 0), (601, 0, 0)]), NOMINAL, shape=2)
    s["long_stride_grows_pixels"] = case(20, 300, nominal([(50, 0, 0)]), NOMINAL, shape=4, pad=250)
    s["two_frames"] = case(40, 200, nominal([(900, 0, 0), (950, 0, 0), (1800, 0, 0)]), NOMINAL,
                           shape=8, pad=2)
    return s


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
