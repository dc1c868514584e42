# SPDX-License-Identifier: BSD-2-Clause
# Planes of any strides numpy gives: views into larger arrays, steps,
# reversed rows and columns, Fortran order, big-endian and unaligned
# samples, read-only and broadcast inputs; outputs in place, into strided
# arrays and overlapping the input. Each result equals the one for a plain
# contiguous copy, and nothing outside the planes is touched.
import numpy as np
import pytest

import quorvel
from test_layouts import as_tuple, planes_equal
from y4m_files import make_clip

W, H = 37, 23


def clip_planes(layout, depth):
    return make_clip(W, H, layout, depth, count=1, seed=31).frames[0]


def in_larger(a):
    big = np.full((a.shape[0] + 5, a.shape[1] + 9), 7, a.dtype)
    big[2:2 + a.shape[0], 3:3 + a.shape[1]] = a
    return big[2:2 + a.shape[0], 3:3 + a.shape[1]]


def every_other_column(a):
    big = np.zeros((a.shape[0], 2 * a.shape[1]), a.dtype)
    big[:, ::2] = a
    return big[:, ::2]


def reversed_rows(a):
    return np.ascontiguousarray(a[::-1])[::-1]


def reversed_columns(a):
    return np.ascontiguousarray(a[:, ::-1])[:, ::-1]


def fortran(a):
    return np.asfortranarray(a)


def big_endian(a):
    return a.astype(a.dtype.newbyteorder(">"))


def unaligned(a):
    raw = np.zeros(a.nbytes + 1, np.uint8)
    view = raw[1:].view(a.dtype).reshape(a.shape)
    view[...] = a
    return view


def read_only(a):
    b = a.copy()
    b.flags.writeable = False
    return b


VIEWS = [in_larger, every_other_column, reversed_rows, reversed_columns, fortran, big_endian,
         unaligned, read_only]


# One byte a sample has no byte order.
STRIDED = [(layout, depth, view) for layout, depth in (("420", 8), ("422", 10), ("mono", 16))
           for view in VIEWS if not (view is big_endian and depth == 8)]


@pytest.mark.parametrize("layout,depth,view", STRIDED,
                         ids=[f"{l}-{d}-{v.__name__}" for l, d, v in STRIDED])
def test_strided_inputs_equal_contiguous_ones(layout, depth, view):
    planes = clip_planes(layout, depth)
    bit_depth = None if depth == 8 else depth
    want = as_tuple(quorvel.smooth(*planes, bit_depth=bit_depth))
    viewed = [view(p) for p in planes]
    kept = [v.copy() for v in viewed]
    got = as_tuple(quorvel.smooth(*viewed, bit_depth=bit_depth))
    planes_equal(got, want, view.__name__)
    planes_equal(viewed, kept, "the inputs kept")
    assert all(g.flags.c_contiguous and g.dtype.byteorder in "=<|" for g in got)


def test_broadcast_and_transposed_inputs():
    y = np.broadcast_to(np.arange(40, 40 + W, dtype=np.uint8), (H, W))
    assert y.strides[0] == 0
    got = quorvel.smooth(y, blur_threshold=100, skin_protect=0)
    planes_equal([got], [quorvel.smooth(np.ascontiguousarray(y), blur_threshold=100,
                                        skin_protect=0)], "broadcast")
    t = np.ascontiguousarray(clip_planes("mono", 8)[0].T).T
    planes_equal([quorvel.smooth(t)], [quorvel.smooth(np.ascontiguousarray(t))], "transposed")


@pytest.mark.parametrize("layout,depth", [("420", 8), ("444", 12)])
def test_outputs_of_every_kind(layout, depth):
    planes = clip_planes(layout, depth)
    bit_depth = None if depth == 8 else depth
    want = quorvel.smooth(*planes, bit_depth=bit_depth)

    # Into contiguous arrays: `out` comes back, written.
    out = tuple(np.zeros_like(p) for p in planes)
    assert quorvel.smooth(*planes, bit_depth=bit_depth, out=out) is out
    planes_equal(out, want, "out contiguous")

    # Into views of larger arrays: the padding is never written.
    bigs = [np.full((p.shape[0] + 2, p.shape[1] + 6), 99, p.dtype) for p in planes]
    views = [b[1:-1, 3:-3] for b in bigs]
    quorvel.smooth(*planes, bit_depth=bit_depth, out=views)
    planes_equal(views, want, "out in larger arrays")
    for b in bigs:
        edge = np.ones(b.shape, bool)
        edge[1:-1, 3:-3] = False
        assert (b[edge] == 99).all(), "a sample outside the plane was written"

    # Into arrays the library cannot write as they are (Fortran order, steps, big endian).
    odd = [np.asfortranarray(np.zeros_like(p)) for p in planes]
    odd[1] = np.zeros((planes[1].shape[0], planes[1].shape[1] * 2), planes[1].dtype)[:, ::2]
    if depth > 8:
        odd[2] = np.zeros(planes[2].shape, ">u2")
    quorvel.smooth(*planes, bit_depth=bit_depth, out=odd)
    planes_equal([o.astype(want[0].dtype) for o in odd], want, "out strided")

    # In place, all planes or luma alone.
    inplace = [p.copy() for p in planes]
    assert quorvel.smooth(*inplace, bit_depth=bit_depth, out=inplace) is inplace
    planes_equal(inplace, want, "in place")
    y = planes[0].copy()
    quorvel.smooth(y, *planes[1:], bit_depth=bit_depth, out=(y, *(np.empty_like(p) for p in planes[1:])))
    planes_equal([y], want[:1], "luma in place")


def test_an_output_overlapping_its_input_shifted():
    # The output a row below the input in one buffer: the input is copied
    # first, so the result is the one for the picture as it came.
    y = clip_planes("mono", 8)[0]
    buf = np.zeros((H + 1, W), np.uint8)
    buf[:H] = y
    got = quorvel.smooth(buf[:H], out=buf[1:])
    planes_equal([got], [quorvel.smooth(y)], "shifted output")
    assert (buf[0] == y[0]).all()
