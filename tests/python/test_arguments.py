# SPDX-License-Identifier: BSD-2-Clause
# Every bad argument is refused with TypeError or ValueError naming what is
# wrong, before anything is written; the Filter works on after it.
import numpy as np
import pytest

import quorvel

Y = np.full((8, 10), 60, np.uint8)
C = np.full((4, 5), 120, np.uint8)
Y16 = Y.astype(np.uint16) * 4
C16 = C.astype(np.uint16) * 4

BAD_PLANES = [
    # (arguments, keywords, exception, message)
    (([[1, 2], [3, 4]],), {}, TypeError, "y: a numpy array wanted, list given"),
    ((Y.astype(np.float32),), {}, TypeError, "dtype float32 given, uint8 or uint16 wanted"),
    ((Y.astype(np.int16),), {}, TypeError, "dtype int16"),
    ((Y.astype(np.uint32),), {}, TypeError, "dtype uint32"),
    ((Y.reshape(2, 4, 10),), {}, ValueError, "a 2-D plane"),
    ((Y.ravel(),), {}, ValueError, "1-D given"),
    ((Y, C), {}, ValueError, "u and v go together"),
    ((Y, None, C), {}, ValueError, "u and v go together"),
    ((Y, C16, C16), {}, TypeError, "u: dtype uint16 does not match y's uint8"),
    ((Y, C, C[:3]), {}, ValueError, "differ in shape"),
    ((Y, C[:3], C[:3]), {}, ValueError, r"fit no layout of a 10x8 picture"),
    ((Y, np.zeros((8, 4), np.uint8), np.zeros((8, 4), np.uint8)), {}, ValueError, "fit no layout"),
    ((Y16,), {}, ValueError, r"uint16 planes need bit_depth \(9..16\)"),
    ((Y16,), {"bit_depth": 8}, ValueError, "uint16 planes take 9..16"),
    ((Y16,), {"bit_depth": 17}, ValueError, "uint16 planes take 9..16"),
    ((Y,), {"bit_depth": 10}, ValueError, "uint8 planes are 8 bits"),
    ((Y16,), {"bit_depth": "10"}, TypeError, "a whole number wanted"),
    ((Y16,), {"bit_depth": True}, TypeError, "a whole number wanted"),
    ((Y,), {"full_range": 2}, ValueError, "full_range=2"),
    ((Y,), {"scan": "bottom"}, ValueError, "scan='bottom': not one of"),
    ((Y,), {"layout": "420"}, ValueError, "takes u and v"),
    ((Y, C, C), {"layout": "mono"}, ValueError, "mono takes y alone"),
    ((Y, C, C), {"layout": "444"}, ValueError, "do not fit layout 444"),
    ((Y, C, C), {"layout": "nv12"}, ValueError, "layout='nv12'"),
    ((np.zeros((0, 0), np.uint8),), {}, ValueError, "no pixels: invalid argument"),
    ((np.zeros((1, 32769), np.uint8),), {}, ValueError, "quorvel_filter: invalid argument"),
    ((Y,), {"out": (np.empty_like(Y), np.empty_like(Y))}, ValueError, "1 plane"),
    ((Y,), {"out": np.empty((8, 11), np.uint8)}, ValueError, r"out\[0\]: shape"),
    ((Y,), {"out": np.empty((8, 10), np.uint16)}, TypeError, r"out\[0\]: dtype uint16"),
    ((Y,), {"out": [[0]]}, TypeError, "a numpy array wanted"),
    ((Y, C, C), {"out": (np.empty_like(Y),) + (np.empty_like(C),) * 2}, ValueError,
     r"out\[1\] and out\[2\] overlap"),
]


@pytest.mark.parametrize("args,kwargs,error,message", BAD_PLANES,
                         ids=[f"{n}-{m[:30]}" for n, (_, _, _, m) in enumerate(BAD_PLANES)])
def test_bad_planes_are_refused(args, kwargs, error, message):
    with quorvel.Filter() as f:
        with pytest.raises(error, match=message):
            f.filter(*args, **kwargs)
        with pytest.raises(error, match=message):
            quorvel.smooth(*args, **kwargs)
        assert np.array_equal(f.filter(Y), quorvel.smooth(Y))  # the filter works on


def test_a_read_only_output_is_refused_untouched():
    out = np.zeros_like(Y)
    out.flags.writeable = False
    with pytest.raises(ValueError, match=r"out\[0\]: read-only"):
        quorvel.smooth(Y, out=out)
    assert not out.any()


def bad_settings():
    cases = []
    for s in quorvel.settings():
        cases.append(({s["name"]: s["minimum"] - 1}, ValueError,
                      rf"{s['name']}={s['minimum'] - 1}: outside its range "
                      rf"{s['minimum']}\.\.{s['maximum']}"))
        cases.append(({s["name"]: s["maximum"] + 1}, ValueError,
                      rf"{s['name']}={s['maximum'] + 1}: outside its range"))
        cases.append(({s["name"]: float(s["default"])}, TypeError,
                      rf"{s['name']}=.*float given"))
        cases.append(({s["name"]: None}, TypeError, rf"{s['name']}=None"))
        if s["choices"]:
            cases.append(({s["name"]: "sideways"}, ValueError,
                          rf"{s['name']}='sideways': not one of {', '.join(s['choices'])}"))
    cases += [
        ({"blur-threshold": 50}, TypeError, "unknown setting 'blur-threshold'"),
        ({"strength": 50}, TypeError, "unknown setting 'strength'; the settings are: "
                                      "blur_threshold, "),
        ({"preset": "film"}, ValueError, "unknown preset 'film'; the presets are: photo"),
        ({"preset": 3}, TypeError, "preset=3"),
        ({"preset": ["photo", None]}, TypeError, "preset=None"),
    ]
    return cases


@pytest.mark.parametrize("settings,error,message", bad_settings(),
                         ids=lambda x: str(x)[:40] if isinstance(x, dict) else "")
def test_bad_settings_are_refused_by_name(settings, error, message):
    with pytest.raises(error, match=message):
        quorvel.Filter(**settings)
    with pytest.raises(error, match=message):
        quorvel.smooth(Y, **settings)
    with quorvel.Filter(blur_threshold=60) as f:
        before = dict(f.settings)
        with pytest.raises(error, match=message):
            f.update(**settings)
        with pytest.raises(error, match=message):
            f.settings = settings
        assert dict(f.settings) == before


def test_every_setting_takes_its_whole_range():
    for s in quorvel.settings():
        for value in (s["minimum"], s["maximum"], s["default"]):
            with quorvel.Filter(**{s["name"]: value}) as f:
                assert f.settings[s["name"]] == value
        for i, name in enumerate(s["choices"] or []):
            with quorvel.Filter(**{s["name"]: name}) as f:
                assert f.settings[s["name"]] == s["minimum"] + i
    with quorvel.Filter(skin_protect=False, blur5x5=np.int64(0)) as f:
        assert (f.settings["skin_protect"], f.settings["blur5x5"]) == (0, 0)


def test_settings_read_change_and_presets():
    defaults = {s["name"]: s["default"] for s in quorvel.settings()}
    with quorvel.Filter() as f:
        assert dict(f.settings) == defaults
        with pytest.raises(TypeError):
            f.settings["blur_threshold"] = 10  # read-only: change it through update or =
        f.settings = {"blur_threshold": 10}
        f.update(skin_protect=0)
        assert {**defaults, "blur_threshold": 10, "skin_protect": 0} == dict(f.settings)
        f.update(preset="line-art")
        assert f.settings["blur_mode2"] == 0 and f.settings["blur_threshold"] == 10
    # Presets first, in order, then the named settings, wherever they stand.
    assert quorvel.Filter(blur_threshold=80, preset="photo").settings["blur_threshold"] == 80
    assert quorvel.Filter(preset="photo").settings["blur_threshold"] == 75
    both = quorvel.Filter(preset=["line-art", "progressive"], skin_protect=1).settings
    assert (both["blur_mode2"], both["interlace"], both["skin_protect"]) == (0, 0, 1)


def test_a_closed_filter_refuses_work():
    f = quorvel.Filter()
    with f:
        assert not f.closed
    assert f.closed
    for call in (lambda: f.filter(Y), lambda: f.update(blur_threshold=1),
                 lambda: f.filter_frame(None), lambda: f.__enter__()):
        with pytest.raises(ValueError, match="the filter is closed"):
            call()
    f.close()  # twice is harmless
