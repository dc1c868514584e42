# SPDX-License-Identifier: BSD-2-Clause
# PyAV frames: every planar format the module takes against the command on
# the same samples, the new frame's timing, refused formats, and a decode ->
# filter -> encode round trip through ffmpeg's lossless FFV1 equal to the
# command.
import fractions

import av
import numpy as np
import pytest

import quorvel
from conftest import run_outside
from test_layouts import planes_equal
from y4m_files import make_clip, read

FORMATS = {  # PyAV format: (layout, depth, full range)
    **{f"{base}{suffix}": (lay, depth, False)
       for lay, base in (("420", "yuv420p"), ("422", "yuv422p"), ("444", "yuv444p"),
                         ("mono", "gray"))
       for depth, suffix in ((8, ""), (9, "9le"), (10, "10le"), (12, "12le"), (14, "14le"),
                             (16, "16le"))},
    "yuv411p": ("411", 8, False),
    "yuvj420p": ("420", 8, True),
    "yuvj422p": ("422", 8, True),
    "yuvj444p": ("444", 8, True),
    "yuvj411p": ("411", 8, True),
}


def frame_of(planes, fmt, width, height):
    frame = av.VideoFrame(width, height, fmt)
    dtype = np.uint8 if planes[0].dtype.itemsize == 1 else np.dtype("<u2")
    for plane, samples in zip(frame.planes, planes):
        rows = np.frombuffer(plane, dtype).reshape(plane.height, -1)
        rows[:, : plane.width] = samples
    return frame


def planes_of(frame, count):
    dtype = np.uint8 if frame.format.components[0].bits == 8 else np.dtype("<u2")
    out = []
    for plane in frame.planes[:count]:
        rows = np.frombuffer(plane, dtype).reshape(plane.height, -1)
        out.append(rows[:, : plane.width].copy())
    return tuple(out)


@pytest.mark.parametrize("fmt", sorted(FORMATS))
def test_every_pyav_format_equals_the_command(command_output, fmt):
    layout, depth, full = FORMATS[fmt]
    try:
        av.VideoFormat(fmt)
    except ValueError:
        pytest.skip(f"this ffmpeg has no {fmt}")
    clip = make_clip(35, 21, layout, depth, full, count=2, seed=11)
    with quorvel.Filter(blur_threshold=70) as f:
        want = command_output(clip, {"blur_threshold": 70})
        for n, planes in enumerate(clip.frames):
            frame = frame_of(planes, fmt, clip.width, clip.height)
            frame.pts = 1000 + 40 * n
            frame.time_base = fractions.Fraction(1, 1000)
            before = planes_of(frame, len(planes))
            result = f.filter_frame(frame)
            assert result is not frame
            assert result.format.name == fmt
            assert (result.width, result.height) == (frame.width, frame.height)
            assert result.pts == frame.pts and result.time_base == frame.time_base
            planes_equal(planes_of(result, len(planes)), want[n], f"{fmt} frame {n}")
            planes_equal(planes_of(frame, len(planes)), before, "the input frame kept")


def test_full_range_from_the_caller(command_output):
    # PyAV 10 frames do not say their range: the caller does.
    clip = make_clip(32, 18, "420", 10, True, count=1, seed=4)
    frame = frame_of(clip.frames[0], "yuv420p10le", 32, 18)
    with quorvel.Filter() as f:
        full = planes_of(f.filter_frame(frame, full_range=True), 3)
        limited = planes_of(f.filter_frame(frame), 3)
    planes_equal(full, command_output(clip)[0], "full_range=True")
    clip.full_range = False
    planes_equal(limited, command_output(clip)[0], "the default, limited")
    assert not np.array_equal(full[0], limited[0])


@pytest.mark.parametrize("fmt", ["nv12", "rgb24", "yuv420p10be", "yuva420p", "p010le"])
def test_formats_it_does_not_take_are_refused_by_name(fmt):
    frame = av.VideoFrame(16, 8, fmt)
    with quorvel.Filter() as f:
        with pytest.raises(ValueError, match=f"'{fmt}' is not one quorvel takes.*yuv420p"):
            f.filter_frame(frame)
        with pytest.raises(TypeError, match="VideoFrame wanted"):
            f.filter_frame(np.zeros((8, 16), np.uint8))


ROUND_TRIPS = [
    ("yuv420p", make_clip(48, 32, "420", 8, count=3, seed=21), {}),
    ("yuv422p10le", make_clip(50, 28, "422", 10, count=3, seed=22),
     {"blur_threshold": 80, "blur_mode2": 0, "skin_protect": 0}),
]


@pytest.mark.parametrize("fmt,clip,settings", ROUND_TRIPS, ids=[r[0] for r in ROUND_TRIPS])
def test_decode_filter_encode_round_trip_equals_the_command(tmp_path, command_output, fmt,
                                                            clip, settings):
    source = tmp_path / "in.y4m"
    clip.write(source)
    encoded, filtered, decoded = tmp_path / "in.mkv", tmp_path / "out.mkv", tmp_path / "out.y4m"
    run_outside(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-c:v", "ffv1",
                 encoded], output=encoded)

    pts_in, pts_out = [], []
    with av.open(str(encoded)) as src, av.open(str(filtered), "w") as dst, \
            quorvel.Filter(**settings) as f:
        stream = dst.add_stream("ffv1", rate=25)
        stream.width, stream.height, stream.pix_fmt = clip.width, clip.height, fmt
        for frame in src.decode(video=0):
            assert frame.format.name == fmt
            out = f.filter_frame(frame)
            pts_in.append((frame.pts, frame.time_base))
            pts_out.append((out.pts, out.time_base))
            dst.mux(stream.encode(out))
        dst.mux(stream.encode(None))
    assert pts_out == pts_in and len(pts_in) == len(clip.frames)

    run_outside(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", filtered, "-pix_fmt", fmt,
                 "-strict", "-1", "-f", "yuv4mpegpipe", decoded], output=decoded)
    got = read(decoded).frames
    want = command_output(clip, settings)
    assert len(got) == len(want)
    for n, (g, w) in enumerate(zip(got, want)):
        planes_equal(g, w, f"round trip frame {n}")
    assert any(not np.array_equal(g[0], c[0]) for g, c in zip(got, clip.frames))
