// The extension module's entries as internal drivers: tovi_score and
// tovi_quality are these with the default routes; tests and benchmarks call
// them with routes of their choosing (ranking/routes.h), which give the
// same bits.
#pragma once

#include "ranking/routes.h"
#include "tovi_ext.h"

namespace tovi {

class SampleMoments;
class GroupSums;

// tovi_score's result and status (request may be null).
int score_request(const tovi_request *request, const double *frac, int nfrac, int nbhd, double *score,
                  const Routes &routes);

// tovi_quality's result and status (request may be null); with labels,
// tovi_quality_labelled's; with moments (SampleMoments(nitem, max_k), no
// items yet), the items' moments added into it too, and each item's o_j(K)
// into groups (when not NULL: the group of result row r is
// group_of_slot[r]), for tovi_quality_sample.
int quality_request(const tovi_request *request, int max_k, const int *k, int nk, long long *sums, double *per_item,
                    const Routes &routes, const tovi_class_labels *labels = nullptr, SampleMoments *moments = nullptr,
                    GroupSums *groups = nullptr, const int *group_of_slot = nullptr);

// tovi_quality_sample's result and status.
int quality_sample_request(const tovi_request *request, int max_k, const int *k, int nk, long long *sums,
                           double *per_item, double *curves, double *curves_se, double *scalars, double *scalars_se,
                           const Routes &routes);

// tovi_score_embeddings' and tovi_quality_embeddings' results and status.
int score_embeddings_request(const tovi_request *request, const tovi_representation *embeddings, int nembedding,
                             const double *frac, int nfrac, int nbhd, double *score, const Routes &routes);
int quality_embeddings_request(const tovi_request *request, const tovi_representation *embeddings, int nembedding,
                               int max_k, const int *k, int nk, long long *sums, double *per_item,
                               const tovi_class_labels *labels, const Routes &routes);
// tovi_nearest's result and status (request may be null).
int nearest_request(const tovi_request *request, int k, int *x_nearest, int *y_nearest, const Routes &routes);

}  // namespace tovi
