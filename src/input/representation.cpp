/*
 * Copies a coordinate matrix into panels once, then fills dissimilarity rows for listed items from
 * that copy, with the measure and kernel chosen at construction.
 */
#include "input/representation.h"

namespace tovi {

CoordinatePanels::CoordinatePanels(const double *mat, int nitem, int dim, int metric, int complete)
    : measure_(choose_measure(metric, complete)),
      panels_(copy_panels(mat, nitem, dim, standardizes(metric, complete), complete == 0)),
      fill_(fill_rows_for(forced_isa())) {}

void CoordinatePanels::fill(const int *items, int count, double *out, std::size_t out_stride) const {
    fill_(measure_, panels_, items, count, out, out_stride);
}

}  // namespace tovi
