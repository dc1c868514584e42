# SPDX-License-Identifier: BSD-2-Clause
# The extension links the static library of a build of the project made by
# its CMake (which compiles every instruction-set file with its own flags),
# so the filter is compiled once, the same as in every other host.
# QUORVEL_BUILD_DIR names that build (default: ../build); `make python` sets
# it. Headers: the tree's include/ and pybind11 from /usr/include.
import os
import re

from setuptools import Extension, setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.path.abspath(os.environ.get("QUORVEL_BUILD_DIR", os.path.join(ROOT, "build")))
STATIC = os.path.join(BUILD, "lib", "libquorvel.a")
if not os.path.isfile(STATIC):
    raise SystemExit(
        f"setup.py: {STATIC} is missing: build the project first (make build), "
        "or set QUORVEL_BUILD_DIR to a build folder that holds lib/libquorvel.a"
    )


def header_version():
    with open(os.path.join(ROOT, "include", "quorvel", "quorvel.h"), encoding="utf-8") as f:
        text = f.read()
    parts = [re.search(rf"#define QUORVEL_VERSION_{p} (\d+)", text).group(1)
             for p in ("MAJOR", "MINOR", "PATCH")]
    return ".".join(parts)


extension = Extension(
    "quorvel._quorvel",
    sources=[os.path.join("src", "quorvel_module.cpp")],
    include_dirs=[os.path.join(ROOT, "include")],
    extra_compile_args=["-std=c++17", "-fvisibility=hidden", "-Wall", "-Wextra", "-Werror",
                        "-ffp-contract=off"],
    extra_objects=[STATIC],
    extra_link_args=["-pthread", f"-Wl,--version-script={os.path.join(HERE, 'quorvel.map')}"],
    depends=[STATIC, os.path.join(ROOT, "include", "quorvel", "quorvel.h")],
    language="c++",
)

# setuptools' own scratch goes into the build folder, not the source tree.
scratch = os.path.join(BUILD, "python", "setuptools")
os.makedirs(scratch, exist_ok=True)
setup(
    version=header_version(),
    packages=["quorvel"],
    ext_modules=[extension],
    options={"build": {"build_base": scratch}, "egg_info": {"egg_base": scratch}},
)
