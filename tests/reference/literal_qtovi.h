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
// and yranks[j * nitem ...] (nitem x nitem each); with xrows and yrows,
// the dissimilarity rows they rank, in item order, likewise.
void literal_ranks(const double *xmat, const double *ymat, int nitem, int xdim, int ydim, int metric,
                   int complete, int *xranks, int *yranks, double *xrows = nullptr, double *yrows = nullptr);

// The literal ranking and score, for the references of other entries.
// A new rank vector (malloc'd, the caller frees it); d is left sorted.
int *rank_values(int n, double *d);
// Accumulates into and divides row j of score (nitem x nfrac, column-major).
void score_item(int nitem, int j, int nfrac, const double *frac, int nbhd, const int *xrank, const int *yrank,
                double *score);

}  // namespace oracle
