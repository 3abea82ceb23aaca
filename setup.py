"""Builds the extension voxbox._core from the library's sources.

The sources come from cmake/sources.cmake, the list CMake and the mex build
script read too. A file named *_avx2.cpp or *_avx512.cpp is one instruction
set's variant of a kernel: it is compiled on x86-64 only, alone with its flag.
"""

import glob
import os
import platform
import re

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
ISA_FLAGS = {"avx2": ["-mavx2"], "avx512": ["-mavx512f"]}
# Exact arithmetic: no contraction into fused multiply-adds, no fast-math.
COMPILE_FLAGS = ["-std=c++17", "-O3", "-ffp-contract=off", "-fno-fast-math", "-fopenmp",
                 "-fvisibility=hidden"]
LINK_FLAGS = ["-fopenmp"]
# VOXBOX_SANITIZE=address builds the extension for the test command's
# AddressSanitizer stage.
SANITIZE = os.environ.get("VOXBOX_SANITIZE", "")
if SANITIZE:
    COMPILE_FLAGS += [f"-fsanitize={SANITIZE}", "-fno-omit-frame-pointer", "-g"]
    LINK_FLAGS += [f"-fsanitize={SANITIZE}"]


def library_sources():
    """Every source of every set() list of cmake/sources.cmake but the routine names."""
    with open(os.path.join(ROOT, "cmake", "sources.cmake")) as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    sources = []
    for name, items in re.findall(r"set\((\w+)([^)]*)\)", text):
        if name != "VOXBOX_ROUTINES":
            sources += items.split()
    return sources


def project_version():
    """The version of CMakeLists.txt's project(), the one version of voxbox."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(voxbox\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def isa_of(source):
    match = re.search(r"_(sse2|avx2|avx512)\.cpp$", source)
    return match.group(1) if match else None


def on_x86_64():
    return platform.machine().lower() in ("x86_64", "amd64")


class build_isa_ext(build_ext):
    """Compiles the instruction-set variants apart, each with its flag."""

    def finalize_options(self):
        super().finalize_options()
        if self.parallel is None:
            self.parallel = os.cpu_count() or 1

    def build_extension(self, ext):
        variants = [s for s in ext.sources if isa_of(s) in ISA_FLAGS]
        ext.sources = [s for s in ext.sources if s not in variants]
        for source in variants:
            ext.extra_objects += self.compiler.compile(
                [source], output_dir=self.build_temp, include_dirs=ext.include_dirs,
                extra_postargs=ext.extra_compile_args + ISA_FLAGS[isa_of(source)])
        super().build_extension(ext)


def extension():
    sources = [s for s in library_sources() if isa_of(s) is None or on_x86_64()]
    binding = ["python/src/arguments.cpp", "python/src/interruptible.cpp", "python/src/routines.cpp",
               "python/src/chunked.cpp", "python/src/module.cpp"]
    return Extension(
        "voxbox._core",
        sources=binding + sources,
        include_dirs=["include", "lib", ".", pybind11.get_include()],
        # A changed header or source list rebuilds the extension.
        depends=["setup.py", "cmake/sources.cmake"]
        + sorted(glob.glob("python/src/*.h") + glob.glob("include/voxbox/*.h")
                       + glob.glob("lib/**/*.h", recursive=True) + glob.glob("lib/**/*.inc", recursive=True)),
        language="c++",
        extra_compile_args=COMPILE_FLAGS,
        extra_link_args=LINK_FLAGS,
    )


os.chdir(ROOT)  # the source paths are relative to the project root
setup(
    version=project_version(),
    ext_modules=[extension()],
    cmdclass={"build_ext": build_isa_ext},
    # Apart from the CMake trees; a sanitizer build keeps its own objects.
    options={"build": {"build_base": os.path.join("build", "python-build" + (f"-{SANITIZE}" if SANITIZE else ""))}},
)
