// The neighbourhood score of one item.
#pragma once

namespace tovi {

// t = trunc(nitem * fraction) through a signed 64-bit integer, keeping its
// low 32 bits; a NaN or out-of-range product gives 0.
int neighbourhood_size(int nitem, double fraction);

// For every fraction k: adds |xrank[i] - yrank[i]| over the items selected
// by nbhd into score[j + k * nitem], then divides the cell by their number.
// The cell is never cleared first.
void score_item(int nitem, int j, int nfrac, const double *frac, int nbhd, const int *xrank,
                const int *yrank, double *score);

}  // namespace tovi
