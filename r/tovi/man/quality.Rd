\name{quality}
\alias{quality}
\alias{quality.default}
\alias{quality_map}
\alias{print.tovi_quality}
\alias{summary.tovi_quality}
\alias{print.summary.tovi_quality}
\alias{plot.tovi_quality}
\title{Trustworthiness, continuity, Q_NX, R_NX, LCMC and their AUC}
\description{
  The quality measures of an embedding \code{y} of data \code{x}, over the
  same ranking as \code{\link{rank_error}}, for every neighbourhood size
  \eqn{K} at once and per item at the sizes \code{k}. Item \eqn{j}'s row
  leaves \eqn{j} itself out: \eqn{r_X(j, m)} is \eqn{m}'s place among the
  other \eqn{n - 1} items, and \eqn{N_X^K(j)} the \eqn{K} nearest.
  Trustworthiness \eqn{T(K)} is 1 when no item looks near in \code{y} that
  is not near in \code{x}; continuity \eqn{C(K)} is 1 when no near item is
  lost; \eqn{R_{NX}(K)}{R_NX(K)} is 0 for a random embedding and 1 when
  every neighbourhood is kept; the AUC is the mean of \eqn{R_{NX}}{R_NX}
  over \eqn{\log K}{log K}. The installed package carries the formulas in
  \file{docs/quality.md}, at \code{system.file("docs", "quality.md", package = "tovi")}.
}
\usage{
quality(x, ...)

\method{quality}{default}(x, y, k = NULL,
        metric = c("euclidean", "sqeuclidean", "correlation", "inner", "cosine",
                   "manhattan", "chebyshev", "precomputed"),
        n_jobs = 1L, max_k = NULL, embedding_metric = metric, align = FALSE,
        items = NULL, progress = FALSE, labels = NULL, sample = NULL, seed = 1, ...)
\method{summary}{tovi_quality}(object, k = NULL, ...)
\method{plot}{tovi_quality}(x, ..., names = NULL, embedding = NULL,
     measure = "trustworthiness", size = 1L, max_k = NULL)
quality_map(embeddings, results, measure = "trustworthiness", size = 1L,
            names = NULL, k = NULL, same_scale = NULL)
}
\arguments{
  \item{x, y}{as for \code{\link{rank_error}}, with at least 3 items (a
    list \code{y} of embeddings gives a list of results with its names, each
    identical to its own call's, from one pass over the items); for
    \code{plot}, \code{x} is a result.}
  \item{k}{sizes for the per-item measures, whole numbers from 1 to
    \eqn{n - 2}; \code{NULL} for none. For \code{summary}, the sizes
    \eqn{K} to show (by default the requested ones, else
    \eqn{\min(10, } \code{max_k}\eqn{)}), within the curves; for
    \code{quality_map}, the one size drawn in every panel (instead of
    \code{size}).}
  \item{metric, embedding_metric}{as for \code{\link{rank_error}}: the
    metric of \code{x} and of \code{y} (by default the same), or
    \code{"precomputed"} for a matrix of dissimilarities or a \code{dist}
    object.}
  \item{n_jobs}{threads to compute on, as for \code{\link{rank_error}}
    (\code{-1} every usable core, \code{NULL} one); the result is the same
    for any. An interrupt stops the call as it stops \code{rank_error}'s.}
  \item{align}{as for \code{\link{rank_error}}: rows with row names on both
    sides are matched by name; with names on one side only, they are paired
    by position with a warning, and \code{TRUE} stops.}
  \item{max_k}{curves for \eqn{K = 1, \dots, } \code{max_k} only (default
    \eqn{n - 2}); the AUC needs them all and is \code{NULL} otherwise. For
    \code{plot}: \eqn{T} and \eqn{C} are drawn for \eqn{K < n/2} by
    default, as beyond it their normaliser changes and they fall towards 0
    for any embedding; \code{max_k} draws them up to that \eqn{K}.}
  \item{items}{\code{NULL} (every item), or the items to score (needs
    \code{k}): whole numbers from 1 to \eqn{n}, or row names of \code{x},
    any order, each at most once; or a logical mask of \eqn{n}. Each is still ranked against all \eqn{n}
    items, and its rows of \code{per_item} are the same to the bit as in the
    result for every item, one per listed item in the order given. The
    curves are sums over all \eqn{n} items, so with a subset \code{curves}
    and \code{auc} are \code{NULL} (and there is nothing to summarise or
    plot). An empty list is refused, as by \code{rank_error}.}
  \item{progress}{\code{TRUE} to draw a progress bar while the call runs,
    as for \code{\link{rank_error}}.}
  \item{labels}{\code{NULL}, or a class label per item for the
    neighbourhood hit: a vector or a factor, matched by names where both
    it and the rows of \code{x} have names, else taken in order;
    \code{NA} for an item without a label. Such an item adds no hits of
    its own (\code{NA} per item) and is never a neighbour's hit; a
    warning says how many there are, and labels that label no item are
    refused.}
  \item{sample}{\code{NULL}, or the number of items (2 to \eqn{n}) to
    estimate the curves and figures from: a simple random sample drawn
    without replacement, each item ranked against all \eqn{n} exactly.
    Every curve is then the mean over the sampled items of each item's own
    term, with its standard error (that of a sample mean, with the
    finite-population correction, so \code{sample = n} gives the exact
    curves and 0). Not with \code{items} or \code{labels}.}
  \item{seed}{which items the sample holds: the core's draw, the same
    items for a seed in every host (Python's \code{seed=}, the tool's
    \code{--seed}); a whole number from 0 to \eqn{2^{53} - 1}.}
  \item{object}{a result of \code{quality}.}
  \item{...}{for \code{quality}, the arguments of the method: for matrices,
    data frames and \code{dist} objects those here; for Seurat and
    SingleCellExperiment objects see \code{\link{single_cell}}. For
    \code{plot}, further results drawn alongside.}
  \item{names}{labels of the results (or embeddings) drawn.}
  \item{embedding, measure, size}{for a per-item map: the 2-D coordinates,
    the measure (\code{"trustworthiness"}, \code{"continuity"},
    \code{"q_nx"} or \code{"rank_error"}) and which of the sizes \code{k}
    (a column number of each result).}
  \item{embeddings, results}{lists of 2-D coordinates and of the results
    computed on them: one panel each.}
  \item{same_scale}{for \code{quality_map}: whether the panels share one
    colour scale. By default they share one scale and one key when every panel
    shows the measure at the same \eqn{k}, else each has its own;
    \code{same_scale = TRUE} refuses panels at different sizes,
    \code{FALSE} gives each panel its own scale.}
}
\value{
  A list of class \code{"tovi_quality"}: \code{curves}, a data frame with
  columns \code{K}, \code{trustworthiness}, \code{continuity}, \code{q_nx},
  \code{r_nx}, \code{lcmc}, \code{mrre_false} and \code{mrre_lost} (the
  mean relative rank errors of the neighbours near in the embedding and of
  those near in the reference, 0 when every neighbourhood keeps its order);
  \code{auc}; \code{scalars}, a named vector \code{auc}, \code{mean_r_nx}
  (R_NX averaged over K = 1 .. n - 2), \code{k_max} (the smallest K with
  the largest LCMC), \code{q_local} and \code{q_global} (Q_NX averaged
  over K = 1 .. k_max and over k_max + 1 .. n - 1, with Q_NX(n - 1) = 1),
  all \code{NaN} when the curves stop at a smaller \code{max_k};
  \code{per_item}, \code{NULL}
  without \code{k}, else a list of matrices (items by sizes) named
  \code{trustworthiness}, \code{continuity}, \code{q_nx},
  \code{rank_error} and \code{tied} (1 where the item's k-th and
  (k+1)-th nearest neighbours tie in either representation, so that its
  values depend on the order of the rows); \code{tied}, with \code{k},
  the number of such items per size (a warning says so when any is);
  \code{items}, the listed items' positions (or
  \code{NULL}); \code{n}, \code{k}, \code{metric} and \code{embedding_metric}
  (what was used: \code{"precomputed"} for a matrix or a \code{dist}, with
  \code{metric_method} and \code{embedding_metric_method} the
  \code{dist}'s method where it has one). With \code{items},
  \code{curves}, \code{auc} and \code{scalars} are \code{NULL}.
  With \code{labels}, \code{curves} gains \code{neighbourhood_hit}, the
  share of the labelled items' K nearest in the embedding that share
  their class (the hits over the \eqn{n_L}{n_L} labelled items, divided
  by \eqn{n_L K}{n_L K}), and \code{neighbourhood_hit_reference}, the same
  in the reference; \code{per_item} gains matrices of the same names (each
  item's share at each \code{k}); \code{hits} holds the exact counts
  (columns \code{embedding} and \code{reference}, K = 1 .. max_k) and
  \code{labelled} the number of labelled items.
  With \code{sample}, \code{curves}, \code{auc} and \code{scalars} are the
  estimates, and \code{curves_se} (a data frame like \code{curves}),
  \code{auc_se} and \code{scalars_se} (those of \code{k_max},
  \code{q_local} and \code{q_global} from a grouped jackknife over the
  sampled items) their standard errors; \code{sample} holds the sampled
  items (row names, or positions), whose rows \code{per_item} holds.
  \code{summary} gives \code{at}, a data frame of \code{K},
  \code{trustworthiness}, \code{continuity} and \code{r_nx}, and
  \code{scalars}, a named vector (\code{auc}, and the others when the
  result has them).
  \code{plot} draws \eqn{R_{NX}(K)}{R_NX(K)} on a log axis with the AUC in
  the legend and 0 (a random embedding) dotted, beside \eqn{T(K)} (solid)
  and \eqn{C(K)} (dashed) with a random embedding's expected \eqn{T} and
  \eqn{C} dotted; the legends sit below the panels. \code{quality_map}
  draws items without a value as grey crosses, counted under the colour key,
  and returns (invisibly) what it drew: \code{zlim} (the shared range, or a
  list of one per panel), \code{sizes}, \code{shared} and each item's
  \code{colours}.
}
\examples{
x <- as.matrix(iris[, 1:4])
q <- quality(x, prcomp(x)$x[, 1:2], k = c(5, 20))
summary(q)
plot(q)

## Two embeddings side by side, coloured by trustworthiness at k = 20:
embeddings <- list(PCA = prcomp(x)$x[, 1:2], MDS = cmdscale(dist(x), k = 2))
results <- lapply(embeddings, function(y) quality(x, y, k = 20))
quality_map(embeddings, results)
}
