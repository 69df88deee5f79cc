// A plain, literal transcription of the routine: item rows as separate
// arrays, a fresh rank vector per row, no shortcut of any kind. Every faster
// path of the module is checked against it bit for bit. Its per-pair measures
// are those of measures.h.
#pragma once

namespace oracle {

void literal_qtovi(const double *xmat, const double *ymat, const int *nitem, const int *xdim, const int *ydim,
                   const double *frac, const int *nfrac, const int *metric, const int *nbhd, const int *complete,
                   double *score);

}  // namespace oracle
