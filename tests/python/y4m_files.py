# SPDX-License-Identifier: BSD-2-Clause
# Small Y4M clips for the tests: their planes as numpy arrays, written and
# read as the command takes them.
import dataclasses
import re

import numpy as np

CHROMA = {  # layout: (columns divisor, rows divisor) of the chroma planes
    "420": (2, 2),
    "422": (2, 1),
    "444": (1, 1),
    "411": (4, 1),
}


def chroma_shape(layout, width, height):
    dx, dy = CHROMA[layout]
    return (-(-height // dy), -(-width // dx))


def colour_tag(layout, depth):
    base = {"420": "420jpeg", "mono": "mono"}.get(layout, layout) if depth == 8 else layout
    return base if depth == 8 else f"{base}p{depth}" if layout != "mono" else f"mono{depth}"


@dataclasses.dataclass
class Clip:
    width: int
    height: int
    layout: str
    depth: int
    full_range: bool
    frames: list  # each a tuple of planes: (y,) or (y, u, v)
    interlace_tag: str = ""  # the I tag's letter, or "" for none

    def key(self):
        digest = [p.tobytes() for f in self.frames for p in f]
        return (self.width, self.height, self.layout, self.depth, self.full_range,
                self.interlace_tag, hash(tuple(digest)))

    def header(self):
        words = ["YUV4MPEG2", f"W{self.width}", f"H{self.height}", "F25:1", "A1:1",
                 f"C{colour_tag(self.layout, self.depth)}"]
        if self.interlace_tag:
            words.append(f"I{self.interlace_tag}")
        if self.full_range:
            words.append("XCOLORRANGE=FULL")
        return " ".join(words) + "\n"

    def write(self, path):
        dtype = np.uint8 if self.depth == 8 else np.dtype("<u2")
        with open(path, "wb") as f:
            f.write(self.header().encode())
            for frame in self.frames:
                f.write(b"FRAME\n")
                for plane in frame:
                    f.write(np.ascontiguousarray(plane, dtype=dtype).tobytes())


@dataclasses.dataclass
class Stream:
    header: str
    frames: list


def read(path):
    data = open(path, "rb").read()
    end = data.index(b"\n")
    header = data[:end].decode()
    words = dict((w[0], w[1:]) for w in header.split()[1:])
    width, height = int(words["W"]), int(words["H"])
    c = words.get("C", "420jpeg")
    layout = "mono" if c.startswith("mono") else c[:3]
    deep = re.search(r"(?:p|mono)(\d+)$", c)
    depth = int(deep.group(1)) if deep else 8
    dtype = np.uint8 if depth == 8 else np.dtype("<u2")
    shapes = [(height, width)]
    if layout != "mono":
        shapes += [chroma_shape(layout, width, height)] * 2
    frames, at = [], end + 1
    while at < len(data):
        assert data[at:at + 5] == b"FRAME", f"{path}: no FRAME at byte {at}"
        at = data.index(b"\n", at) + 1
        planes = []
        for shape in shapes:
            count = shape[0] * shape[1]
            planes.append(np.frombuffer(data, dtype, count, at).reshape(shape).copy())
            at += count * (1 if depth == 8 else 2)
        frames.append(tuple(planes))
    return Stream(header, frames)


def make_clip(width, height, layout, depth, full_range=False, count=2, seed=1,
              interlace_tag=""):
    """Frames the filter changes in many places: a luma ramp from dark to
    light with grain, neutral chroma in a band (skin protection's grey) and
    coloured elsewhere; in 8-bit units scaled to the depth, with random low
    bits."""
    rng = np.random.default_rng(seed)
    scale = 1 << (depth - 8)
    lo, hi = (0, 255) if full_range else (16, 235)
    frames = []
    for _ in range(count):
        x = np.linspace(0.0, 1.0, width)[None, :] * np.ones((height, 1))
        ramp = lo + 10 + x * (hi - lo - 20) + rng.normal(0.0, 4.0, (height, width))
        y = np.clip(ramp, lo, hi) * scale + rng.integers(0, scale, (height, width))
        y = np.clip(y, 0, (1 << depth) - 1).astype(np.uint16 if depth > 8 else np.uint8)
        if layout == "mono":
            frames.append((y,))
            continue
        shape = chroma_shape(layout, width, height)
        planes = []
        for _ in range(2):
            c = rng.integers(100, 157, shape) * scale
            c[: shape[0] // 3] = 128 * scale  # a neutral band
            planes.append(c.astype(y.dtype))
        frames.append((y, *planes))
    return Clip(width, height, layout, depth, full_range, frames, interlace_tag)
