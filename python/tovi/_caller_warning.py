"""Warnings shown at the user's line, whichever of the package's functions
(rank_error, quality, shepard, tovi.dask, an AnnData wrapper) led there."""
import os
import sys
import warnings

_HERE = os.path.dirname(os.path.abspath(__file__))


def warn(message, category=UserWarning):
    """Warn with ``category`` at the first frame outside this package."""
    frame, level = sys._getframe(0), 1
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _HERE:
        frame, level = frame.f_back, level + 1
    warnings.warn(message, category, stacklevel=level)
