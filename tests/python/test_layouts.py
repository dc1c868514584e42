# SPDX-License-Identifier: BSD-2-Clause
# Every layout and depth the module takes, both ranges, against the
# command's output for the same Y4M clip; and the settings, presets and
# interlace=auto's scan as the command's options give them.
import numpy as np
import pytest

import quorvel
from y4m_files import make_clip

DEPTHS = (8, 9, 10, 12, 14, 16)
# 4:1:1 Y4M streams are 8-bit only.
CASES = [(layout, depth) for layout in ("420", "422", "444", "mono") for depth in DEPTHS]
CASES += [("411", 8)]


def planes_equal(got, want, what):
    for i, (g, w) in enumerate(zip(got, want)):
        assert g.dtype.itemsize == w.dtype.itemsize, what
        if not np.array_equal(g, w):
            diff = np.argwhere(g != w)
            raise AssertionError(f"{what}: plane {i} differs at {len(diff)} samples, first "
                                 f"{tuple(diff[0])}: {g[tuple(diff[0])]} != {w[tuple(diff[0])]}")


def as_tuple(result):
    return result if isinstance(result, tuple) else (result,)


@pytest.mark.parametrize("full_range", (False, True), ids=("limited", "full"))
@pytest.mark.parametrize("layout,depth", CASES)
def test_every_layout_and_depth_equals_the_command(command_output, layout, depth, full_range):
    clip = make_clip(33, 19, layout, depth, full_range, count=2, seed=depth)
    want = command_output(clip)
    assert any(not np.array_equal(f[0], w[0]) for f, w in zip(clip.frames, want)), \
        "the fixture must give the filter something to smooth"
    bit_depth = None if depth == 8 else depth
    with quorvel.Filter() as f:
        for n, (frame, expected) in enumerate(zip(clip.frames, want)):
            got = as_tuple(f.filter(*frame, bit_depth=bit_depth, full_range=full_range))
            planes_equal(got, expected, f"Filter, frame {n}")
    got = as_tuple(quorvel.smooth(*clip.frames[1], bit_depth=bit_depth, full_range=full_range))
    planes_equal(got, want[1], "smooth")


SETTINGS = [
    {"blur_threshold": 90, "blur_mode2": 0},
    {"low_diff_range": 2, "low_diff_threshold": 3, "skin_protect": 0, "blur5x5": 0},
    {"show_strength": 1},
    {"interlace_level": 0, "interlace_count": 0, "interlace_two_pass": 0},
    {"preset": "line-art"},
    {"preset": "photo", "blur_threshold": 20},
    {"threads": 3, "cpu": "scalar"},
]


@pytest.mark.parametrize("settings", SETTINGS, ids=lambda s: ",".join(f"{k}={v}" for k, v in s.items()))
@pytest.mark.parametrize("layout,depth", [("420", 8), ("422", 10), ("mono", 16)])
def test_settings_equal_the_commands_options(command_output, layout, depth, settings):
    clip = make_clip(40, 24, layout, depth, count=1, seed=7)
    want = command_output(clip, settings)
    default = command_output(clip)
    assert settings.keys() <= {"threads", "cpu"} or not all(
        np.array_equal(a, b) for a, b in zip(want[0], default[0])
    ), "a changed setting must change the fixture's output"
    bit_depth = None if depth == 8 else depth
    got = as_tuple(quorvel.smooth(*clip.frames[0], bit_depth=bit_depth, **settings))
    planes_equal(got, want[0], f"smooth{settings}")


def test_settings_changed_between_frames(command_output):
    clip = make_clip(33, 19, "420", 8, count=3, seed=3)
    steps = [{}, {"blur_threshold": 95, "skin_protect": 0}, {"preset": "line-art"}]
    with quorvel.Filter() as f:
        for n, change in enumerate(steps):
            f.update(**change)
            expected = command_output(clip, _command_form(f))[n]
            planes_equal(f.filter(*clip.frames[n]), expected, f"frame {n} after {change}")


def _command_form(f):
    # Every setting the Filter holds that differs from its default, as options.
    defaults = {s["name"]: s["default"] for s in quorvel.settings()}
    return {k: v for k, v in f.settings.items() if v != defaults[k]}


@pytest.mark.parametrize("tag,scan,interlace", [
    ("p", "progressive", "auto"),
    ("t", "interlaced", "auto"),
    ("", None, "auto"),
    ("p", "progressive", "on"),
])
def test_interlace_auto_goes_by_the_scan(command_output, tag, scan, interlace):
    # Lines alternating in luma: combs that the interlace stage judges.
    clip = make_clip(48, 32, "420", 8, count=1, seed=5, interlace_tag=tag)
    y = clip.frames[0][0].copy()
    y[1::2] = np.clip(y[1::2].astype(int) + 60, 0, 235).astype(np.uint8)
    clip.frames[0] = (y, *clip.frames[0][1:])
    want = command_output(clip, {"interlace": interlace})
    with quorvel.Filter(interlace=interlace) as f:
        planes_equal(f.filter(*clip.frames[0], scan=scan), want[0], f"scan {scan}")
        stats = f.stats
    assert set(stats) == {"combs", "even_field_combs", "interlaced", "fields"}
    assert (stats["combs"] == 0) == (interlace == "auto" and scan == "progressive")
