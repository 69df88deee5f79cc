// A plain transcription of the extension module's representations: each
// item's two rows made entry by entry from the coordinates (qtovi's measures
// by the literal transcription, the others by their scalar definitions in
// the module's table of metrics) or read from the matrix, ranked by the
// literal rank_values and scored by the literal score_item. The module's
// rows and scores are checked against it bit for bit.
#pragma once

#include <vector>

namespace reference {

struct Side {
    int layout = 0;  // TOVI_COORDINATES, TOVI_SQUARE, TOVI_CONDENSED or TOVI_SQUARE_BY_ROWS
    int dim = 0;
    int metric = 1;
    std::vector<double> values;  // as the request's values
};

// Row j (item j's view, nitem entries) at [j * nitem].
std::vector<double> dissimilarity_rows(const Side &side, int nitem, int complete);

// The result for every item, from a zero-filled score (nitem x nfrac).
std::vector<double> score(const Side &x, const Side &y, int nitem, int complete, const std::vector<double> &frac,
                          int nbhd);

}  // namespace reference
