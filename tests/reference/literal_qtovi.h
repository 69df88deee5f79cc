// A plain, literal transcription of the routine: item rows as separate
// arrays, a fresh rank vector per row, no shortcut of any kind. Every faster
// path of the module is checked against it bit for bit. Its per-pair measures
// are those of measures.h.
#pragma once

namespace oracle {

void literal_qtovi(const double *xmat, const double *ymat, const int *nitem, const int *xdim, const int *ydim,
                   const double *frac, const int *nfrac, const int *metric, const int *nbhd, const int *complete,
                   double *score);

// Item j's rank vectors, as literal_qtovi makes them, at xranks[j * nitem ...]
// and yranks[j * nitem ...] (nitem x nitem each).
void literal_ranks(const double *xmat, const double *ymat, int nitem, int xdim, int ydim, int metric,
                   int complete, int *xranks, int *yranks);

}  // namespace oracle
