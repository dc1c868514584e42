# SPDX-License-Identifier: BSD-2-Clause
"""quorvel: luma smoothing for numpy planes and PyAV frames.

    import quorvel
    y, u, v = quorvel.smooth(y, u, v, blur_threshold=70)        # uint8 planes

    with quorvel.Filter(preset="photo") as f:                    # one context
        for frame in container.decode(video=0):                  # PyAV frames
            out = f.filter_frame(frame)

Planes are 2-D numpy arrays, uint8 (8 bits) or uint16 (give bit_depth,
9..16); the layout (4:2:0, 4:2:2, 4:4:4, 4:1:1, mono) follows from the
chroma planes' shapes. Luma is smoothed, chroma copied. Settings are the
command's options with underscores (blur_threshold=70); quorvel.settings()
lists them with their ranges, quorvel.presets the presets.
"""

import threading
import types

import numpy as _np

from . import _quorvel

__all__ = ["Filter", "smooth", "settings", "presets", "LAYOUTS", "SCANS", "__version__"]

__version__ = _quorvel.version()

_DESCRIPTOR = _quorvel.descriptor()
_BY_NAME = {d["name"].replace("-", "_"): d for d in _DESCRIPTOR}

LAYOUTS = ("420", "422", "444", "411", "mono")
_LAYOUT_CODES = {
    "420": _quorvel.LAYOUT_420,
    "422": _quorvel.LAYOUT_422,
    "444": _quorvel.LAYOUT_444,
    "411": _quorvel.LAYOUT_411,
    "mono": _quorvel.LAYOUT_MONO,
}
SCANS = ("unknown", "progressive", "interlaced")
_SCAN_CODES = {
    None: _quorvel.SCAN_UNKNOWN,
    "unknown": _quorvel.SCAN_UNKNOWN,
    "progressive": _quorvel.SCAN_PROGRESSIVE,
    "interlaced": _quorvel.SCAN_INTERLACED,
}


def settings():
    """The library's settings' descriptor, one dict per setting in the
    library's order: name (the keyword, blur_threshold), option (the
    command's and the hosts' name, blur-threshold), label, kind ("slider",
    "check" or "choice"), minimum, maximum, default, description, and
    choices (the names of minimum..maximum, or None)."""
    out = []
    for d in _DESCRIPTOR:
        e = dict(d)
        e["option"] = d["name"]
        e["name"] = d["name"].replace("-", "_")
        e["choices"] = list(d["choices"]) if d["choices"] is not None else None
        out.append(e)
    return out


def _preset_settings(name):
    # What a preset sets, seen from two starting points, so that a setting it
    # sets to its default value shows too.
    defaults = _quorvel.resolve({})
    other = {
        d["name"]: d["maximum"] if d["default"] != d["maximum"] else d["minimum"]
        for d in _DESCRIPTOR
    }
    changed = {}
    for base in (defaults, other):
        after = _quorvel.apply_preset(base, name)
        for key, value in after.items():
            if value != base[key]:
                changed[key.replace("-", "_")] = value
    return types.MappingProxyType(changed)


presets = types.MappingProxyType(
    {
        name: types.MappingProxyType(
            {"name": name, "description": text, "settings": _preset_settings(name)}
        )
        for name, text in _quorvel.presets()
    }
)


def _value(name, value):
    info = _BY_NAME.get(name)
    if info is None:
        raise TypeError(
            f"unknown setting {name!r}; the settings are: {', '.join(_BY_NAME)}"
        )
    if info["choices"] is not None and isinstance(value, str):
        if value not in info["choices"]:
            raise ValueError(
                f"{name}={value!r}: not one of {', '.join(info['choices'])}"
            )
        return info["minimum"] + info["choices"].index(value)
    if isinstance(value, (bool, _np.bool_)):
        value = int(value)
    try:
        number = value.__index__()
    except (AttributeError, TypeError):
        kinds = "a whole number" + (
            " or one of " + ", ".join(info["choices"]) if info["choices"] else ""
        )
        raise TypeError(
            f"{name}={value!r}: {type(value).__name__} given, {kinds} wanted"
        ) from None
    if not info["minimum"] <= number <= info["maximum"]:
        raise ValueError(
            f"{name}={number}: outside its range {info['minimum']}..{info['maximum']}"
        )
    return number


def _resolve(current, preset, values):
    """Settings (the library's names) from `current` (None: the defaults),
    then the presets in order, then the named settings, which always win."""
    lib = dict(current) if current is not None else _quorvel.resolve({})
    if preset is None:
        names = []
    elif isinstance(preset, str):
        names = [preset]
    elif isinstance(preset, (list, tuple)):
        names = list(preset)
    else:
        raise TypeError(f"preset={preset!r}: a preset's name, or a list of them, wanted")
    for p in names:
        if not isinstance(p, str):
            raise TypeError(f"preset={p!r}: a preset's name wanted")
        if p not in presets:
            raise ValueError(f"unknown preset {p!r}; the presets are: {', '.join(presets)}")
        lib = _quorvel.apply_preset(lib, p)
    for name, value in values.items():
        number = _value(name, value)
        lib[_BY_NAME[name]["name"]] = number
    return lib


def _plane(a, what):
    if not isinstance(a, _np.ndarray):
        raise TypeError(f"{what}: a numpy array wanted, {type(a).__name__} given")
    if a.dtype.kind != "u" or a.dtype.itemsize not in (1, 2):
        raise TypeError(f"{what}: dtype {a.dtype} given, uint8 or uint16 wanted")
    if a.ndim != 2:
        raise ValueError(f"{what}: a 2-D plane (rows, columns) wanted, {a.ndim}-D given")
    return a


def _layout_of(y, u, layout):
    h, w = y.shape
    shapes = {
        "420": ((h + 1) // 2, (w + 1) // 2),
        "422": (h, (w + 1) // 2),
        "444": (h, w),
        "411": (h, (w + 3) // 4),
    }
    if layout is not None:
        if layout not in _LAYOUT_CODES:
            raise ValueError(f"layout={layout!r}: not one of {', '.join(LAYOUTS)}")
        if (layout == "mono") != (u is None):
            raise ValueError(
                f"layout={layout!r}: "
                + ("mono takes y alone" if u is not None else "takes u and v")
            )
        if u is not None and u.shape != shapes[layout]:
            raise ValueError(
                f"u and v of shape {u.shape} do not fit layout {layout} of a "
                f"{w}x{h} picture, which wants {shapes[layout]}"
            )
        return layout
    if u is None:
        return "mono"
    for name, shape in shapes.items():
        if u.shape == shape:
            return name
    wanted = "; ".join(f"{n}: {s}" for n, s in shapes.items())
    raise ValueError(
        f"u and v of shape {u.shape} fit no layout of a {w}x{h} picture "
        f"(rows, columns) ({wanted})"
    )


def _depth_of(y, bit_depth):
    if bit_depth is not None and (
        isinstance(bit_depth, (bool, _np.bool_)) or not hasattr(bit_depth, "__index__")
    ):
        raise TypeError(f"bit_depth={bit_depth!r}: a whole number wanted")
    if y.dtype.itemsize == 1:
        if bit_depth not in (None, 8):
            raise ValueError(f"bit_depth={bit_depth}: uint8 planes are 8 bits; "
                             "give deeper samples as uint16")
        return 8
    if bit_depth is None:
        raise ValueError("uint16 planes need bit_depth (9..16): 10-bit samples "
                         "taken as 16-bit would be filtered as a dark picture")
    depth = bit_depth.__index__()
    if not 9 <= depth <= 16:
        raise ValueError(f"bit_depth={depth}: uint16 planes take 9..16")
    return depth


def _work_dtype(itemsize):
    return _np.dtype(_np.uint8) if itemsize == 1 else _np.dtype("<u2")


def _fits(a):
    # What the library reads as it is: rows of adjacent little-endian
    # samples, each row after the one before.
    return (
        a.dtype == _work_dtype(a.dtype.itemsize)
        and a.strides[1] == a.dtype.itemsize
        and a.strides[0] >= a.shape[1] * a.dtype.itemsize
    )


def _overlap(a, b):
    if not _np.may_share_memory(a, b):
        return False
    try:
        return bool(_np.shares_memory(a, b, max_work=100000))
    except _np.TooHardError:
        return True


def _same_view(a, b):
    return (
        a.__array_interface__["data"][0] == b.__array_interface__["data"][0]
        and a.strides == b.strides
    )


def _full_range(value):
    if isinstance(value, (bool, _np.bool_)) or value in (0, 1):
        return bool(value)
    raise ValueError(f"full_range={value!r}: True or False wanted")


class Filter:
    """One filter context: its settings, its buffers and its threads, kept
    across the frames of a stream.

        f = quorvel.Filter(preset="photo", blur_threshold=80)

    Settings are keywords named as quorvel.settings() lists them; `preset`
    is a preset's name or a list of them, applied in order first, so the
    named settings override them. One Filter may be shared between threads:
    a call waits while another thread filters on it. Use it as a context
    manager, or call close()."""

    def __init__(self, *, preset=None, **settings):
        self._ctx = _quorvel.Context(_resolve(None, preset, settings))
        self._update_lock = threading.Lock()

    # ---- settings -----------------------------------------------------
    @property
    def settings(self):
        """The settings by keyword, read-only; assign a dict (or call
        update()) to change the settings it names, the others kept."""
        return types.MappingProxyType(
            {k.replace("-", "_"): v for k, v in self._ctx.settings().items()}
        )

    @settings.setter
    def settings(self, values):
        self.update(**dict(values))

    def update(self, *, preset=None, **settings):
        """Changes the given settings (and presets, applied first) from the
        next frame on; the others keep their values."""
        self._check_open()
        with self._update_lock:
            self._ctx.set_settings(_resolve(self._ctx.settings(), preset, settings))

    @property
    def stats(self):
        """What the filter found in the last frame: combs, even_field_combs,
        interlaced, fields; None before the first."""
        return self._ctx.stats()

    # ---- life ---------------------------------------------------------
    def close(self):
        """Frees the context; later calls raise ValueError."""
        self._ctx.close()

    @property
    def closed(self):
        return self._ctx.closed

    def __enter__(self):
        if self._ctx.closed:
            raise ValueError("the filter is closed")
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        if getattr(self, "_ctx", None) is None or self._ctx.closed:
            return "<quorvel.Filter closed>"
        changed = {
            k: v for k, v in self.settings.items() if v != _BY_NAME[k]["default"]
        }
        return f"<quorvel.Filter {changed}>"

    def _check_open(self):
        if self._ctx.closed:
            raise ValueError("the filter is closed")

    # ---- planes ---------------------------------------------------------
    def filter(self, y, u=None, v=None, *, bit_depth=None, full_range=False, out=None,
               layout=None, scan=None):
        """Filters one picture: y, and u and v unless it is mono. Returns
        new arrays (y alone, or a tuple y, u, v), or writes into `out` (an
        array, or a sequence of them, of the same shapes; the inputs
        themselves to filter in place) and returns it.

        bit_depth: None or 8 for uint8, 9..16 for uint16 (required).
        full_range: samples span 0..2^depth - 1 instead of the limited range.
        layout: "420", "422", "444", "411" or "mono" where the chroma shapes
        fit several (a picture 1 or 2 pixels wide or 1 high), else inferred.
        scan: "progressive", "interlaced" or "unknown" (None), read by
        interlace="auto"."""
        self._check_open()
        _plane(y, "y")
        if (u is None) != (v is None):
            raise ValueError("u and v go together: give both, or neither for mono")
        if u is not None:
            _plane(u, "u")
            _plane(v, "v")
            for a, what in ((u, "u"), (v, "v")):
                if a.dtype.itemsize != y.dtype.itemsize:
                    raise TypeError(f"{what}: dtype {a.dtype} does not match y's {y.dtype}")
            if u.shape != v.shape:
                raise ValueError(f"u {u.shape} and v {v.shape} differ in shape")
        depth = _depth_of(y, bit_depth)
        lay = _layout_of(y, u, layout)
        full = _full_range(full_range)
        if scan not in _SCAN_CODES:
            raise ValueError(f"scan={scan!r}: not one of {', '.join(SCANS)}")
        given = [y] if u is None else [y, u, v]

        work = _work_dtype(y.dtype.itemsize)
        if out is None:
            targets = None
        else:
            targets = [out] if isinstance(out, _np.ndarray) else list(out)
            if len(targets) != len(given):
                raise ValueError(f"out: {len(given)} plane(s) wanted, {len(targets)} given")
            for i, (o, a) in enumerate(zip(targets, given)):
                _plane(o, f"out[{i}]")
                if o.dtype.itemsize != y.dtype.itemsize:
                    raise TypeError(f"out[{i}]: dtype {o.dtype} does not match y's {y.dtype}")
                if o.shape != a.shape:
                    raise ValueError(f"out[{i}]: shape {o.shape}, {a.shape} wanted")
                if not o.flags.writeable:
                    raise ValueError(f"out[{i}]: read-only")
            for i in range(len(targets)):
                for j in range(i):
                    if _overlap(targets[i], targets[j]):
                        raise ValueError(f"out[{j}] and out[{i}] overlap")

        # Planes the library cannot take as they are (other strides, big
        # endian) go through copies.
        ins = [a if _fits(a) else _np.ascontiguousarray(a, dtype=work) for a in given]
        if targets is None:
            outs = [_np.empty(a.shape, dtype=work) for a in given]
        else:
            outs = [o if _fits(o) else _np.empty(o.shape, dtype=work) for o in targets]
            for i, o in enumerate(outs):
                for j, a in enumerate(ins):
                    if _overlap(o, a) and not (i == j and _same_view(o, a)):
                        ins[j] = a.copy()
        self._ctx.filter(ins, outs, y.shape[1], y.shape[0], depth, _LAYOUT_CODES[lay], full,
                         _SCAN_CODES[scan])
        if targets is None:
            return outs[0] if u is None else tuple(outs)
        for o, t in zip(outs, targets):
            if o is not t:
                t[...] = o
        return out

    # ---- PyAV frames ----------------------------------------------------
    def filter_frame(self, frame, *, full_range=None, scan=None):
        """Filters a PyAV VideoFrame into a new one of the same format, with
        its pts, time base and the colour tags this PyAV exposes.

        Formats: yuv420p, yuv422p, yuv444p, yuv411p, gray, their 9-, 10-,
        12-, 14- and 16-bit little-endian forms as ffmpeg has them, and the
        full-range yuvj420p, yuvj422p, yuvj444p, yuvj411p. full_range: None
        takes what the frame says (yuvj formats, or a later PyAV's
        color_range), else limited; True or False says it where PyAV cannot.
        scan: None takes "interlaced" from frame.interlaced_frame, else
        "unknown"."""
        self._check_open()
        import av  # only filter_frame needs PyAV

        if not isinstance(frame, av.VideoFrame):
            raise TypeError(f"a PyAV VideoFrame wanted, {type(frame).__name__} given")
        name = frame.format.name
        formats = _av_formats()
        known = formats.get(name)
        if known is None:
            raise ValueError(
                f"PyAV format {name!r} is not one quorvel takes; convert the frame "
                f"(frame.reformat(format=...)) to one of: {', '.join(formats)}"
            )
        lay, depth, full_by_format = known
        if full_range is None:
            full = full_by_format
            color_range = getattr(frame, "color_range", None)
            if not full and color_range is not None:
                full = int(color_range) == 2  # AVCOL_RANGE_JPEG
        else:
            full = _full_range(full_range)
        if scan is None:
            scan = "interlaced" if frame.interlaced_frame else "unknown"

        result = av.VideoFrame(frame.width, frame.height, name)
        result.pts = frame.pts
        result.time_base = frame.time_base
        for tag in ("color_range", "colorspace", "color_primaries", "color_trc"):
            if hasattr(frame, tag):
                try:
                    setattr(result, tag, getattr(frame, tag))
                except (AttributeError, TypeError):
                    pass
        dtype = _np.dtype(_np.uint8) if depth == 8 else _np.dtype("<u2")
        planes = 1 if lay == "mono" else 3
        ins = [_av_plane(frame.planes[i], dtype) for i in range(planes)]
        outs = [_av_plane(result.planes[i], dtype) for i in range(planes)]
        self.filter(*ins, bit_depth=depth if depth > 8 else None, full_range=full,
                    out=outs, layout=lay, scan=scan)
        return result


def _av_plane(plane, dtype):
    # A PyAV plane is a writable buffer of line_size bytes a row.
    rows = _np.frombuffer(plane, dtype=dtype)
    return rows.reshape(plane.height, plane.line_size // dtype.itemsize)[:, : plane.width]


_AV_FORMATS = {}


def _av_formats():
    # The planar formats of this PyAV's ffmpeg that the library takes.
    if _AV_FORMATS:
        return _AV_FORMATS
    import av

    def add(name, entry):
        try:
            av.VideoFormat(name)
        except (ValueError, av.AVError):
            return
        _AV_FORMATS[name] = entry

    for lay, base in (("420", "yuv420p"), ("422", "yuv422p"), ("444", "yuv444p"),
                      ("411", "yuv411p"), ("mono", "gray")):
        add(base, (lay, 8, False))
        for depth in (9, 10, 12, 14, 16):
            add(f"{base}{depth}le", (lay, depth, False))
        if lay != "mono":
            add("yuvj" + base[3:], (lay, 8, True))
    return _AV_FORMATS


def smooth(y, u=None, v=None, *, bit_depth=None, full_range=False, out=None, layout=None,
           scan=None, preset=None, **settings):
    """Filters one picture with the given settings and presets (see Filter)
    on a context of its own: new arrays (y alone, or y, u, v), or `out`
    written. For a stream's frames keep one Filter instead."""
    with Filter(preset=preset, **settings) as f:
        return f.filter(y, u, v, bit_depth=bit_depth, full_range=full_range, out=out,
                        layout=layout, scan=scan)
