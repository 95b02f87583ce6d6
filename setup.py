"""The package's build: the project's CMake build makes the library and the module (no tests, no
tools), installs them into a staging prefix laid out so that the library sits beside the module
(its run path is $ORIGIN), and the package is made of what was staged. QUARROW_JOBS caps the
parallel compile jobs."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

TOP = Path(__file__).resolve().parent


def version():
    found = re.search(r"project\(Quarrow VERSION (\d+\.\d+\.\d+)", (TOP / "CMakeLists.txt").read_text())
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


class BuildWithCMake(build_py):
    """build_py that builds the module and the library first and adds them to the package."""

    def run(self):
        super().run()
        temp = Path(self.get_finalized_command("build").build_temp).resolve()
        build, stage = temp / "cmake", temp / "stage"
        jobs = os.environ.get("QUARROW_JOBS", str(os.cpu_count() or 2))
        subprocess.run(["cmake", "-S", str(TOP), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release", "-DQUARROW_TESTS=OFF",
                        "-DQUARROW_EXAMPLES=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
                        "-DCMAKE_INSTALL_LIBDIR=site/quarrow", "-DQUARROW_PYTHON_DIR=site"], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs], check=True)
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(stage)], check=True, stdout=subprocess.DEVNULL)
        staged = stage / "site" / "quarrow"
        package = Path(self.build_lib) / "quarrow"
        package.mkdir(parents=True, exist_ok=True)
        for item in staged.iterdir():
            if item.name.startswith("_quarrow") and item.suffix == ".so" or item.suffix in (".py", ".pyi") or item.name == "py.typed":
                shutil.copy2(item, package / item.name)
        # The module needs the library by its soname; a wheel keeps no links, so the file goes by that name.
        library = next(staged.glob("libQRW31VD.so.*.*.*"))
        soname = re.match(r"(libQRW31VD\.so\.\d+)", library.name).group(1)
        shutil.copy2(library, package / soname)


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return True  # the package holds a compiled module: it is installed per platform


setup(version=version(), cmdclass={"build_py": BuildWithCMake}, distclass=BinaryDistribution,
      options={"build": {"build_base": "build-pip"}})
