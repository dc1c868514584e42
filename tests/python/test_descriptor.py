# SPDX-License-Identifier: BSD-2-Clause
# The module's settings, presets and version are the library's, as the
# command's --help and --version show them.
import re

import pytest

import quorvel
from conftest import COMMAND, run_outside


@pytest.fixture(scope="module")
def help_text():
    return run_outside([COMMAND, "--help"], prints=True).decode()


def help_entries(text, section):
    """The entries of one section of --help: option -> the text under it."""
    body = text.split(section, 1)[1].split("\n\n", 1)[0]
    entries, name = {}, None
    for line in body.splitlines()[1:]:
        m = re.match(r"  (--[a-z0-9-]+)(=\S*)?\s*(.*)", line)
        if m:
            name = m.group(1)
            entries[name] = ((m.group(2) or "").lstrip("="), [m.group(3).strip()])
        elif name:
            entries[name][1].append(line.strip())
    return {k: (values, " ".join(w for w in words if w)) for k, (values, words) in entries.items()}


def test_the_filters_settings_against_help(help_text):
    entries = help_entries(help_text, "Filter settings")
    filters = [s for s in quorvel.settings() if s["option"] not in ("preview", "threads", "cpu")]
    assert [f"--{s['option']}" for s in filters] == list(entries)
    for s in filters:
        values, text = entries[f"--{s['option']}"]
        assert s["name"] == s["option"].replace("-", "_")
        assert text.startswith(f"{s['minimum']}..{s['maximum']}, default {s['default']} "
                               + s["description"]), s["name"]
        if s["kind"] == "slider":
            assert values == "N"
        elif s["kind"] == "check":
            assert (values, s["minimum"], s["maximum"], s["choices"]) == ("0|1", 0, 1, None)
        else:
            # A choice: its numbers, and the names the descriptor gives.
            assert s["choices"] and len(s["choices"]) == s["maximum"] - s["minimum"] + 1
            assert s["choices"][-1] in values.split("|")


def test_speed_and_preview_settings_against_help(help_text):
    by_name = {s["name"]: s for s in quorvel.settings()}
    cpu = re.search(r"--cpu=(\S+)", help_text).group(1).split("|")
    assert cpu == by_name["cpu"]["choices"]
    assert re.search(rf"--threads=N .*\.\.{by_name['threads']['maximum']} \(default "
                     rf"{by_name['threads']['default']}", help_text)
    assert "--preview " in help_text and by_name["preview"]["kind"] == "check"
    assert list(by_name)[-3:] == ["preview", "threads", "cpu"]
    for s in by_name.values():
        assert set(s) == {"name", "option", "label", "kind", "minimum", "maximum", "default",
                          "description", "choices"}
        assert s["label"] and s["description"]


def test_presets_against_help(help_text):
    body = help_text.split("Presets:", 1)[1].split("\n\n", 1)[0]
    listed = re.findall(r"^    ([a-z-]+)\s+((?:--\S+ ?)+)$", body, re.M)
    assert [name for name, _ in listed] == list(quorvel.presets)
    for name, sets in listed:
        preset = quorvel.presets[name]
        options = dict(o[2:].split("=") for o in sets.split())
        assert {k.replace("-", "_"): int(v) for k, v in options.items()} == dict(preset["settings"])
        assert " ".join(preset["description"].split()) in " ".join(body.split())
        with quorvel.Filter(preset=name) as f:
            for key, value in preset["settings"].items():
                assert f.settings[key] == value


def test_version_is_the_commands():
    out = run_outside([COMMAND, "--version"], prints=True).decode().split()
    assert out == ["quorvel", quorvel.__version__]
    assert re.fullmatch(r"\d+\.\d+\.\d+", quorvel.__version__)
