#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes the hand-made seeds of fuzz/corpus/filter_frame/ and
fuzz/corpus/filter_frame_large/ (layout in fuzz/frame_case.h), the same
behind a byte of threads for fuzz/corpus/fast_path/ and
fuzz/corpus/fast_path_large/, and fuzz/corpus/y4m_stream/, the latter partly
made by ffmpeg when it is installed. Run from anywhere; rewrites only the seeds it
names (the corpus also keeps inputs the fuzzers found)."""
import os
import shutil
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "filter_frame")
Y4M_OUT = os.path.join(HERE, "corpus", "y4m_stream")
FAST_OUT = os.path.join(HERE, "corpus", "fast_path")
LARGE_OUT = os.path.join(HERE, "corpus", "filter_frame_large")
FAST_LARGE_OUT = os.path.join(HERE, "corpus", "fast_path_large")

DEFAULT_TRACKS = [50, 0, 50, 50, 50, 50]
DEFAULT_CHECKS = [1, 1, 1, 0, 1, 1, 0]
# Check box values other than 0 and 1, by the byte that selects them.
ODD = {2: 0xC0, -1: 0xC1, 257: 0xC2, 65537: 0xC3, -(2**31): 0xC4, 2**31 - 1: 0xC5,
       -255: 0xC6, 3: 0xC7}
# Slider values outside the table's ranges, by the byte that selects them
# ("above" is the slider's maximum plus one).
ODD_SLIDER = {-1: 0xE0, "above": 0xE1, 101: 0xE2, 1000: 0xE3, -(2**31): 0xE4, 2**31 - 1: 0xE5,
              3: 0xE6, -100: 0xE7}
RAW, PALETTE, NOMINAL = 0, 1, 2
SKIN, BLUR_MODE2, BLUR5X5, SHOW_STRENGTH, INTERLACE, TWO_PASS, SHOW_INTERLACE = range(7)
THREADS = [0, 1, 2, 3, 4, 5, 8, 15]
SPLITTING = [(32768, 1), (2048, 16), (1024, 32), (256, 128), (128, 256), (182, 181), (64, 512),
             (17, 1928)]
WORK_FAILS, FAST_FAILS, LIMIT_POOL, NEW_SETTINGS = 1, 2, 4, 8


def check_byte(v):
    return v if v in (0, 1) else ODD[v]


def slider_byte(v, index=0):
    """The byte of slider `index` (FlatThresholdValue for the low-difference
    threshold, index 2)."""
    if not (isinstance(v, int) and 0 <= v <= (2 if index == 1 else 100)):
        return ODD_SLIDER[v]
    return 0x7B + v if index == 2 else v


def geometry(width, height, large=False, shape=0):
    """The two words of a frame's geometry (frame_case.h). Large frames, and
    the large scale's tall (`shape` 1) or wide (2) forms given by their base
    width and height, need `large`; frames the fast path splits are drawn by
    the large scale only."""
    if (width, height) in SPLITTING and not (large and width <= 300 and height <= 240):
        assert large
        return 0x8000, SPLITTING.index((width, height))
    if large and (width > 64 or height > 48 or shape):
        assert 1 <= width <= 300 and 1 <= height <= 240
        return 0x4000 + width - 1, (shape << 14) | (height - 1)
    # SmallSide: values from the side's range on give every side.
    assert 1 <= width <= 64 and 1 <= height <= 48, (width, height)
    return 63 + width, 47 + height


def degenerate(kind, width=10, height=10):
    """kind 0: width 0, 1: height 0, 2: both, 3: stride one short of the width."""
    a = next(a for a in range(0xC000, 0x10000) if 2 + a % 63 == width)
    b = next(b for b in range(0x4000) if b % 4 == kind and 2 + b % 47 == height)
    return a, b


def frame(width=None, height=None, pad=0, inject=0, tracks=None, checks=None, saving=None,
          large=False, shape=0, words=None):
    """One frame's header; settings are written when any of them is given."""
    a, b = words if words else geometry(width, height, large, shape)
    settings = tracks is not None or checks is not None or saving is not None
    out = struct.pack("<HHBB", a, b, pad, inject | (NEW_SETTINGS if settings else 0))
    if settings:
        out += bytes(slider_byte(t, i) for i, t in enumerate(tracks or DEFAULT_TRACKS))
        out += bytes(check_byte(c) for c in (checks or DEFAULT_CHECKS))
        out += bytes([check_byte(saving or 0)])
    return out


def run(frames, samples, mode, threads=0, work_fails_at_start=False):
    """A run of frame headers (the first must carry settings) and samples."""
    assert 1 <= len(frames) <= 4
    head = (len(frames) - 1) | THREADS.index(threads) << 3
    head |= 0xC4 if work_fails_at_start else mode << 6
    return bytes([head]) + b"".join(frames) + samples


def case(width, height, samples, mode, tracks=None, checks=None, saving=0, pad=0, large=False,
         shape=0):
    """One frame with its settings."""
    return run([frame(width, height, pad, tracks=tracks or DEFAULT_TRACKS, checks=checks,
                      saving=saving, large=large, shape=shape)], samples, mode)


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
    """filter_frame's: small frames and runs of frames of changing sizes."""
    s = {}
    s["empty"] = b""
    # One column alternating 0 and 4095 over 8 rows: CountCombs counts 2.
    s["comb_column_8"] = case(1, 8, palette([(0, 0, 0), (4095, 0, 0)], [0, 1] * 4), PALETTE,
                              checks=checks_with(show_interlace=1))
    # Even rows 0, odd rows 4095: judged interlaced, the even field holds no comb.
    w, h = 64, 48
    stripes = palette([(0, 0, 0), (4095, 0, 0)], ([0] * w + [1] * w) * (h // 2))
    s["stripes_view"] = case(w, h, stripes, PALETTE, checks=checks_with(show_interlace=1),
                             tracks=[50, 0, 50, 50, 1, 1])
    s["stripes_separated"] = case(w, h, stripes, PALETTE, pad=7, tracks=[50, 0, 50, 50, 1, 1])
    s["stripes_strength_saving"] = case(w, h, stripes, PALETTE,
                                        checks=checks_with(strength=1, show_interlace=1), saving=1)
    # Twelve rows with two equal rows in the middle break the alternation.
    column = [0, 4095, 0, 4095, 4095, 0, 4095, 0, 4095, 0, 4095, 0]
    s["comb_broken_12"] = case(1, 12, palette([(0, 0, 0), (4095, 0, 0)],
                                              [1 if v else 0 for v in column]), PALETTE,
                               checks=checks_with(show_interlace=1), tracks=[50, 0, 50, 50, 0, 0])
    # Flat areas and an edge, both modes, with and without the 5x5 ring.
    flat = nominal([(1000, 0, 0)] * 16 + [(3000, 0, 0)] * 16)
    s["flat_edge_mode2"] = case(32, 16, flat, NOMINAL)
    s["flat_edge_mode1_3x3"] = case(32, 16, flat, NOMINAL, checks=checks_with(mode2=0, blur5=0))
    s["flat_7_low_threshold"] = case(24, 24, nominal([(7, 0, 0)]), NOMINAL,
                                     tracks=[1, 0, 50, 50, 50, 50])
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
    s["zero_width_rows"] = run([frame(words=degenerate(0, height=9), pad=5,
                                      tracks=DEFAULT_TRACKS)], b"", RAW)
    s["malformed_stride"] = run([frame(words=degenerate(3, 12, 9), tracks=DEFAULT_TRACKS),
                                 frame(12, 9)], nominal([(700, 0, 0), (720, 0, 0)]), NOMINAL)
    # Check box and isSaving values other than 0 and 1, sliders outside their ranges.
    s["odd_checks"] = case(16, 12, nominal([(800, 0, 0), (820, 0, 0)]), NOMINAL,
                           checks=[257, 2, 65537, -1, 1, -255, 1], saving=2)
    s["odd_checks_view"] = case(16, 12, stripes[:400], PALETTE,
                                checks=[1, 1, 1, 3, 1, 2**31 - 1, 1], saving=-(2**31))
    s["odd_sliders"] = run([frame(16, 12, tracks=[-1, 3, 1000, "above", -(2**31), 2**31 - 1]),
                            frame(16, 12, tracks=[2**31 - 1, -1, -100, 101, 2**31 - 1,
                                                  -(2**31)], checks=checks_with(mode2=0)),
                            frame(9, 9, tracks=["above", "above", "above", "above", "above",
                                                "above"], checks=checks_with(strength=1))],
                           nominal([(800, 0, 0), (820, 0, 0), (3000, 30, 30)]), NOMINAL)
    # Sizes and strides changing within a run.
    s["sizes_changing"] = run([frame(64, 48, pad=16, tracks=DEFAULT_TRACKS), frame(1, 1),
                               frame(33, 17, pad=0xF3), frame(64, 48, pad=1)],
                              nominal([(900, 0, 0), (950, 0, 0), (1800, 0, 0)]), NOMINAL)
    # The fast path's buffers cannot grow for a frame larger than the last.
    s["fast_fails_growing"] = run([frame(8, 8, tracks=DEFAULT_TRACKS), frame(64, 48, inject=FAST_FAILS),
                                   frame(33, 47), frame(64, 48, inject=FAST_FAILS | WORK_FAILS)],
                                  nominal([(600, 0, 0), (610, 0, 0), (2500, 0, 0)]), NOMINAL)
    # No work buffers from the start; frames pass through until they can be had.
    s["work_fails_at_start"] = run([frame(20, 20, inject=WORK_FAILS, tracks=DEFAULT_TRACKS),
                                    frame(words=degenerate(1), inject=WORK_FAILS), frame(20, 20),
                                    frame(64, 48, inject=WORK_FAILS)],
                                   nominal([(1000, 0, 0), (1020, 0, 0)]), NOMINAL,
                                   work_fails_at_start=True)
    return s


def large_seeds():
    """filter_frame_large's: the frames that grow the work buffers."""
    s = {}
    s["empty"] = b""
    w, h = 300, 240
    stripes = palette([(0, 0, 0), (4095, 0, 0)], ([0] * w + [1] * w) * (h // 2))
    s["stripes_view"] = case(w, h, stripes, PALETTE, checks=checks_with(show_interlace=1),
                             large=True)
    s["stripes_separated"] = case(w, h, stripes, PALETTE, pad=7, large=True)
    s["tall_grows_columns"] = case(3, 240, nominal([(600, 0, 0), (4095, 0, 0)]), NOMINAL,
                                   large=True, shape=1)
    s["wide_grows_line"] = case(300, 3, nominal([(600, 0, 0), (601, 0, 0)]), NOMINAL, large=True,
                                shape=2)
    s["long_stride"] = case(20, 240, nominal([(50, 0, 0)]), NOMINAL, pad=0xFF, large=True)
    # A small frame, one the fast path splits whose fast buffers cannot grow,
    # and a small frame of several bands again, on eight threads.
    s["split_fast_fails_small"] = run(
        [frame(8, 8, tracks=DEFAULT_TRACKS), frame(256, 128, inject=FAST_FAILS, large=True),
         frame(64, 48)],
        nominal([(600, 0, 0), (610, 0, 0), (2500, 0, 0)]), NOMINAL, threads=8)
    s["split_thin_fast_fails"] = run(
        [frame(64, 48, tracks=DEFAULT_TRACKS), frame(32768, 1, inject=FAST_FAILS, large=True),
         frame(64, 48, pad=5)],
        nominal([(600, 0, 0), (610, 0, 0), (2500, 0, 0)]), NOMINAL, threads=4)
    # The pool starts fewer workers than asked.
    s["split_pool_limited"] = run(
        [frame(2048, 16, inject=LIMIT_POOL | (1 << 4), tracks=DEFAULT_TRACKS, large=True),
         frame(64, 48, inject=LIMIT_POOL), frame(182, 181, inject=LIMIT_POOL, large=True),
         frame(32768, 1, large=True)],
        nominal([(600, 0, 0), (2610, 0, 0)]), NOMINAL, threads=4)
    s["split_work_fails"] = run([frame(20, 20, tracks=DEFAULT_TRACKS),
                                 frame(32768, 1, inject=WORK_FAILS, large=True),
                                 frame(17, 1928, large=True), frame(64, 48, inject=WORK_FAILS)],
                                nominal([(1000, 0, 0), (1020, 0, 0)]), NOMINAL, threads=3)
    # Found by the fuzzer: a split frame whose fast buffers (and work
    # buffers) cannot grow starts the pool, and the next small frame of two
    # bands ran on threads it had no scratch for.
    s["fault_fast_fails_split_then_small"] = run(
        [frame(256, 128, pad=64, inject=WORK_FAILS | FAST_FAILS, large=True,
               tracks=[50, 0, 50, 50, 50, 50], checks=[0, 0, 0, 0, 1, 0, 0]), frame(1, 27)],
        b"", RAW)
    s["growth_fails_then_small"] = run(
        [frame(40, 200, large=True, tracks=DEFAULT_TRACKS),
         frame(300, 240, inject=WORK_FAILS | FAST_FAILS, large=True),
         frame(300, 3, inject=WORK_FAILS, large=True, shape=2), frame(17, 1928, large=True)],
        nominal([(900, 0, 0), (950, 0, 0), (1800, 0, 0)]), NOMINAL, threads=15)
    return s


def y4m(header, frames, params=None):
    """A stream of the given header line and frames of samples."""
    out = header.encode() + b"\n"
    for i, frame in enumerate(frames):
        out += b"FRAME" + (params[i] if params else b"") + b"\n" + frame
    return out


def ramp(n, width=1):
    if width == 1:
        return bytes((i * 37) % 256 for i in range(n))
    return b"".join(struct.pack("<H", (i * 997) % 65536) for i in range(n))


def y4m_seeds():
    s = {}
    hdr = "YUV4MPEG2 W8 H4 F25:1 Ip A1:1 "
    s["420jpeg_2_frames"] = y4m(hdr + "C420jpeg XYSCSS=420JPEG", [ramp(48), ramp(48)[::-1]])
    s["420mpeg2_tff"] = y4m("YUV4MPEG2 W8 H6 F30000:1001 It A10:11 C420mpeg2 XYSCSS=420MPEG2",
                            [ramp(72)])
    s["420paldv_params"] = y4m("YUV4MPEG2 W4 H4 F25:1 Ib C420paldv", [ramp(24), ramp(24)],
                               [b" Ibp1 XNOTE", b""])
    s["no_colour_tag"] = y4m("YUV4MPEG2 W6 H2 F24:1", [ramp(18)])
    s["422_odd"] = y4m("YUV4MPEG2 W7 H3 C422", [ramp(7 * 3 + 2 * 4 * 3)])
    s["444_full"] = y4m("YUV4MPEG2 W5 H5 C444 XCOLORRANGE=FULL", [ramp(75)])
    s["411"] = y4m("YUV4MPEG2 W9 H2 C411", [ramp(18 + 2 * 3 * 2)])
    s["mono"] = y4m("YUV4MPEG2 W5 H3 Cmono", [ramp(15)])
    s["mono10"] = y4m("YUV4MPEG2 W3 H3 Cmono10", [ramp(9, 2)])
    s["420p10_odd"] = y4m("YUV4MPEG2 W5 H3 C420p10 XYSCSS=420P10", [ramp(15 + 2 * 6, 2)])
    s["422p12_full"] = y4m("YUV4MPEG2 W4 H2 C422p12 XCOLORRANGE=FULL", [ramp(8 + 2 * 4, 2)])
    s["444p16_limited"] = y4m("YUV4MPEG2 W2 H2 C444p16 XCOLORRANGE=LIMITED", [ramp(12, 2)])
    # Faults: each ends in an InputError.
    s["truncated_frame"] = y4m(hdr + "C420jpeg", [ramp(48)]) + b"FRAME\n" + ramp(20)
    s["ends_in_frame_line"] = y4m(hdr + "C420jpeg", [ramp(48)]) + b"FRA"
    s["bad_marker"] = y4m(hdr + "C420jpeg", [ramp(48)]) + b"FRAMEX\n" + ramp(48)
    s["header_without_newline"] = b"YUV4MPEG2 W8 H4 C420jpeg"
    s["width_zero"] = b"YUV4MPEG2 W0 H4\n"
    s["width_huge"] = b"YUV4MPEG2 W99999999 H4\n"
    s["size_overflow"] = b"YUV4MPEG2 W18446744073709551615 H18446744073709551615\n"
    s["unknown_colour"] = b"YUV4MPEG2 W4 H4 C420p7\n"
    s["unknown_range"] = b"YUV4MPEG2 W4 H4 XCOLORRANGE=WIDE\n"
    s["not_y4m"] = b"\x1aE\xdf\xa3 matroska"
    s["largest_frame_header"] = b"YUV4MPEG2 W16384 H8192 C444p16\nFRAME\n"
    return s


# Streams as ffmpeg writes them: its headers and tags are the ones users feed.
FFMPEG_SEEDS = {
    "ffmpeg_yuv420p": ["-pix_fmt", "yuv420p", "-s", "16x8"],
    "ffmpeg_yuv422p10": ["-pix_fmt", "yuv422p10le", "-s", "10x6", "-strict", "-1"],
    "ffmpeg_gray_full": ["-pix_fmt", "gray", "-s", "7x5", "-color_range", "pc"],
    "ffmpeg_yuv444p_interlaced": ["-pix_fmt", "yuv444p", "-s", "6x4", "-field_order", "tt"],
}


def ffmpeg_seed(args):
    cmd = ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=rate=25", "-frames:v", "2"]
    cmd += args + ["-f", "yuv4mpegpipe", "-"]
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout


def write_all(directory, named):
    os.makedirs(directory, exist_ok=True)
    for name, data in named.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def fast_path_seeds(frame_seeds):
    """Frame seeds behind fast_path's own byte: thread counts."""
    configs = [0x00, 0x03, 0x0B, 0x07]
    return {name: bytes([configs[i % len(configs)]]) + data
            for i, (name, data) in enumerate(sorted(frame_seeds.items()))}


API_OUT = os.path.join(HERE, "corpus", "api_picture")
API_DEFAULTS = [50, 0, 50, 50, 50, 50, 1, 1, 1, 0, 1, 1, 0, 0, 1]
LAYOUT = {"420": 0, "422": 1, "444": 2, "411": 3, "mono": 4, "nv12": 5, "nv21": 6, "yuyv": 7,
          "uyvy": 8, "yvyu": 9, "rgba": 10, "bgra": 11}
BT601 = 0x80  # in the pads byte


def api_settings(**changed):
    """The 15 bytes of QuorvelSettings (api_picture_fuzzer.cpp's
    SettingsFrom): fields in the header's order, threads last."""
    names = ["blur_threshold", "low_diff_range", "low_diff_threshold", "interlace_level",
             "interlace_count", "interlace_count2", "skin_protect", "blur_mode2", "blur5x5",
             "show_strength", "interlace", "interlace_two_pass", "show_interlace", "preview",
             "threads"]
    values = list(API_DEFAULTS)
    for name, v in changed.items():
        values[names.index(name)] = v
    # "bad": a byte that gives -1, outside every field's range.
    out = bytes(0xE0 if v == "bad" else v for v in values[:14])
    threads = values[14]
    return out + bytes([0 if threads == 0 else [3, 1, 2][threads - 1]])


def api_picture(width, height, depth, layout, full, pads=0, inject=0, settings=None):
    """One picture's bytes; `settings`, when given, are set before it."""
    out = bytes([0, width, height, depth - 6, LAYOUT[layout] + 1, 0, full, pads,
                 inject | (0x80 if settings else 0)])
    return out + (settings or b"")


def api_seeds():
    s = {}
    s["empty"] = b""
    pixels = ramp(4000)
    s["yuv420_8_limited"] = bytes([0]) + api_settings() + api_picture(16, 8, 8, "420", 0) + pixels
    s["changing_formats"] = (bytes([3]) + api_settings(threads=2)
                             + api_picture(16, 8, 8, "420", 0, pads=0x15)
                             + api_picture(9, 7, 10, "444", 1, settings=api_settings(show_strength=1))
                             + api_picture(33, 5, 16, "mono", 0, inject=2)
                             + api_picture(5, 3, 12, "411", 1, pads=0x3F,
                                           settings=api_settings(interlace=1, show_interlace=1,
                                                                 preview=1, threads=3))
                             + pixels)
    s["failures_and_refusals"] = (bytes([3]) + api_settings(blur_mode2=0)
                                  + api_picture(20, 10, 8, "422", 0, inject=1)
                                  + api_picture(20, 10, 8, "422", 0, inject=0x04)
                                  + api_picture(20, 10, 8, "422", 0, inject=0x10 | 0x40)
                                  + api_picture(20, 10, 8, "422", 0, inject=0x0C) + pixels)
    s["interleaved_layouts"] = (bytes([3]) + api_settings()
                                + api_picture(16, 8, 8, "nv12", 0, pads=0x05)
                                + api_picture(9, 6, 10, "nv21", 1,
                                              settings=api_settings(show_strength=1))
                                + api_picture(7, 5, 8, "yuyv", 0, pads=0x01)
                                + api_picture(11, 4, 8, "bgra", 0, pads=BT601 | 0x02,
                                              settings=api_settings(interlace=1, show_interlace=1,
                                                                    preview=1))
                                + pixels)
    s["p016_uyvy_rgba"] = (bytes([2]) + api_settings(blur_mode2=0)
                           + api_picture(12, 6, 16, "nv12", 0)
                           + api_picture(13, 3, 8, "uyvy", 1)
                           + api_picture(10, 10, 8, "rgba", 1, pads=BT601) + pixels)
    s["bad_open_then_bad_change"] = (bytes([0x05]) + api_settings() + bytes([14])
                                     + api_picture(12, 12, 9, "420", 0,
                                                   settings=api_settings(low_diff_range="bad"))
                                     + pixels)
    return s


def main():
    write_all(OUT, seeds())
    write_all(LARGE_OUT, large_seeds())
    write_all(FAST_OUT, fast_path_seeds(seeds()))
    write_all(FAST_LARGE_OUT, fast_path_seeds(large_seeds()))
    write_all(Y4M_OUT, y4m_seeds())
    write_all(API_OUT, api_seeds())
    if shutil.which("ffmpeg"):
        write_all(Y4M_OUT, {name: ffmpeg_seed(args) for name, args in FFMPEG_SEEDS.items()})


if __name__ == "__main__":
    main()
