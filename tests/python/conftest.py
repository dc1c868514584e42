# SPDX-License-Identifier: BSD-2-Clause
# What the Python module's tests share: the build they test (the command,
# the runner of outside programs), Y4M fixtures, and the command's output
# for a fixture, made once per session.
import hashlib
import os
import pathlib
import subprocess
import sys

import pytest

import y4m_files

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("QUORVEL_BUILD_DIR", ROOT / "build")).resolve()
COMMAND = BUILD / "cli" / "quorvel"
RUNNER = BUILD / "tests" / "support" / "quorvel_run_outside"


def run_outside(argv, output=None, prints=False):
    """Runs an outside program through the project's runner: 120 s a run,
    up to three runs when one hangs or leaves an empty output, each retry
    logged; on failure the program's own output is in the message."""
    line = [str(RUNNER), "--timeout=120", "--attempts=3"]
    if output is not None:
        line.append(f"--output={output}")
    if prints:
        line.append("--prints")
    line += ["--"] + [str(a) for a in argv]
    # The runner keeps its own time limit; this one only guards the runner.
    r = subprocess.run(line, capture_output=True, timeout=3 * 120 + 60)
    if r.stderr:
        sys.stderr.write(r.stderr.decode(errors="replace"))
    if r.returncode != 0:
        raise AssertionError(
            f"{' '.join(map(str, argv))} failed with status {r.returncode}:\n"
            + r.stdout.decode(errors="replace")
            + r.stderr.decode(errors="replace")
        )
    return r.stdout


def options(settings):
    """The command's options for keyword settings (a preset first)."""
    out = []
    for name, value in settings.items():
        if name == "preset":
            out.append(f"--preset={value}")
        else:
            out.append(f"--{name.replace('_', '-')}={value}")
    return out


_outputs = {}


@pytest.fixture(scope="session")
def command_output(tmp_path_factory):
    """command_output(clip, settings) -> the command's frames for `clip` (a
    y4m_files.Clip) with those settings, run once per session."""
    folder = tmp_path_factory.mktemp("command")

    def run(clip, settings=None):
        settings = dict(settings or {})
        key = (clip.key(), tuple(settings.items()))
        if key not in _outputs:
            tag = hashlib.sha1(repr(key).encode()).hexdigest()[:16]
            source, target = folder / f"{tag}.in.y4m", folder / f"{tag}.out.y4m"
            clip.write(source)
            run_outside([COMMAND, "-q", *options(settings), source, target], output=target)
            _outputs[key] = y4m_files.read(target).frames
        return _outputs[key]

    return run
