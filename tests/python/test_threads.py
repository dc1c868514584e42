# SPDX-License-Identifier: BSD-2-Clause
# Filters on several Python threads: two Filters at once, one Filter shared
# (its calls wait on its lock), and settings changed from another thread,
# which apply between frames, never within one. Every result equals the one
# of a single thread.
import threading

import numpy as np

import quorvel
from test_layouts import planes_equal
from y4m_files import make_clip

FRAMES = make_clip(320, 180, "420", 8, count=6, seed=41).frames


def single(settings):
    with quorvel.Filter(**settings) as f:
        return [f.filter(*frame) for frame in FRAMES]


def run_threads(targets):
    errors = []

    def guarded(target):
        try:
            target()
        except BaseException as e:  # noqa: B902 - reported by the main thread
            errors.append(e)

    threads = [threading.Thread(target=guarded, args=(t,)) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]


def test_two_filters_on_two_threads():
    a_settings, b_settings = {"threads": 2}, {"threads": 2, "blur_threshold": 90,
                                              "blur_mode2": 0}
    want_a, want_b = single(a_settings), single(b_settings)
    assert not np.array_equal(want_a[0][0], want_b[0][0])
    got = {"a": [], "b": []}

    def work(key, settings):
        with quorvel.Filter(**settings) as f:
            for _ in range(5):
                got[key].append([f.filter(*frame) for frame in FRAMES])

    run_threads([lambda: work("a", a_settings), lambda: work("b", b_settings)])
    for key, want in (("a", want_a), ("b", want_b)):
        for rounds in got[key]:
            for n, (g, w) in enumerate(zip(rounds, want)):
                planes_equal(g, w, f"filter {key}, frame {n}")


def test_one_filter_shared_by_four_threads():
    want = single({})
    results = [[] for _ in range(4)]
    with quorvel.Filter(threads=1) as f:
        def work(k):
            for _ in range(4):
                for n in range(k, k + len(FRAMES)):
                    i = n % len(FRAMES)
                    results[k].append((i, f.filter(*FRAMES[i])))

        run_threads([lambda k=k: work(k) for k in range(4)])
    for k, done in enumerate(results):
        assert len(done) == 4 * len(FRAMES)
        for i, planes in done:
            planes_equal(planes, want[i], f"thread {k}, frame {i}")


def test_settings_changed_while_another_thread_filters():
    # Both name the same settings, since an assignment keeps the ones it does not name.
    one, other = {"blur_threshold": 50, "skin_protect": 1}, {"blur_threshold": 95, "skin_protect": 0}
    want = [single(one), single(other)]
    stop = threading.Event()
    done = []
    with quorvel.Filter(**one) as f:
        def filtering():
            for _ in range(8):
                for i, frame in enumerate(FRAMES):
                    done.append((i, f.filter(*frame)))
            stop.set()

        def changing():
            k = 0
            while not stop.is_set():
                k ^= 1
                f.settings = (one, other)[k]

        run_threads([filtering, changing])
    for i, planes in done:
        matches = [all(np.array_equal(a, b) for a, b in zip(planes, w[i])) for w in want]
        assert any(matches), f"frame {i} is neither setting's output: settings changed within it"
