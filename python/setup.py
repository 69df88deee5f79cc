"""Installs the tovi package together with a tovi.so and a tovi_ext.so
built from this checkout.

The modules are built by the repository's CMake project, the one build
system, so they get the same flags as everywhere else (no floating-point
contraction, one routine exported from each). Use:
pip install --no-build-isolation python/
"""
import os
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent


class BuildWithModule(build_py):
    def run(self):
        super().run()
        if not (SOURCE / "src" / "entry" / "tovi.map").is_file():
            raise RuntimeError(f"the tovi sources are not at {SOURCE}; install from a checkout")
        build = Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
        jobs = os.environ.get("TOVI_BUILD_JOBS", "4")
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "tovi", "tovi_ext", "-j", jobs],
                       check=True)
        package = Path(self.build_lib) / "tovi"
        package.mkdir(parents=True, exist_ok=True)
        for module in ("tovi.so", "tovi_ext.so"):  # n_jobs, items and tovi.dask use the second
            shutil.copy2(build / "src" / module, package / module)


class WithModule(Distribution):
    # The package carries a compiled module, so it is installed as
    # platform-specific (platlib, a platform wheel tag).
    def has_ext_modules(self):
        return True


setup(
    name="tovi",
    version="0.1.0",
    description="How well one representation of a data set keeps the neighbourhoods of another",
    packages=["tovi"],
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"pandas": ["pandas"], "plot": ["matplotlib"]},
    cmdclass={"build_py": BuildWithModule},
    distclass=WithModule,
    zip_safe=False,
)
