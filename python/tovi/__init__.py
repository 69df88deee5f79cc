"""tovi: how well one representation of a data set keeps the neighbourhoods of another.

>>> import tovi
>>> scores = tovi.rank_error(data, embedding, k=[10, 50])    # doctest: +SKIP
>>> tovi.plot_curve(scores)                                   # doctest: +SKIP
"""
from .api import available_cores, fraction_for_count, rank_error
from .plot import plot_curve, plot_embedding
from .quality import Quality, TiedNeighboursWarning, quality
from .quality_plot import plot_item_map, plot_quality, plot_rnx, plot_trust_continuity
from .shepard import Shepard, shepard
from .report import report

from ._version_lookup import __version__

TYPE_CHECKING = False
if TYPE_CHECKING:  # what __getattr__ gives, for type checkers
    MISSING: float
    DEFAULT_K: int


def __getattr__(name):
    # MISSING and DEFAULT_K, read from the extension module when asked for.
    if name in ("MISSING", "DEFAULT_K"):
        from . import api
        return getattr(api, name)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")

__all__ = ["rank_error", "fraction_for_count", "available_cores", "plot_curve", "plot_embedding",
           "DEFAULT_K", "MISSING", "quality", "Quality", "TiedNeighboursWarning", "plot_quality", "plot_rnx",
           "plot_trust_continuity", "plot_item_map", "shepard", "Shepard", "report"]
