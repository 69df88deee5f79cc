\name{shepard}
\alias{shepard}
\alias{print.tovi_shepard}
\alias{plot.tovi_shepard}
\title{The Shepard diagram: stress, scaled stress, Pearson's r and Spearman's rho}
\description{
  How the dissimilarities of an embedding \code{y} follow those of data
  \code{x}, over the pairs \eqn{i < j} of the \eqn{n} items, with
  \eqn{d_X}{d_X} and \eqn{d_Y}{d_Y} the two sides' dissimilarities (for
  coordinates the metric's: \code{"euclidean"} the distance itself, not its
  square, and \code{"correlation"} \eqn{1 - r}; for a matrix its entries,
  row \eqn{i}'s entry \eqn{j} for each pair): the normalized stress
  \eqn{\sum (d_X - d_Y)^2 / \sum d_X^2}{sum (d_X - d_Y)^2 / sum d_X^2}; the
  same after the best scaling of \eqn{d_Y} by
  \eqn{\alpha = \sum d_X d_Y / \sum d_Y^2}{alpha = sum d_X d_Y / sum d_Y^2};
  Pearson's \eqn{r}; and Spearman's \eqn{\rho}{rho}, tied values taking
  their mean rank (as \code{cor(method = "spearman")}). Every figure but
  \eqn{\rho}{rho} comes from one pass over all pairs in memory linear in
  \eqn{n}; \eqn{\rho}{rho} takes all pairs when there are at most
  \code{max_pairs}, else a sample of about \code{max_pairs}, each pair drawn
  by itself with the same chance from \code{seed} (the same pairs as the
  other hosts draw). Pairs with a \code{NaN} or infinite dissimilarity are
  left out, with a warning. docs/shepard.md in tovi's sources says more.
}
\usage{
shepard(x, y,
        metric = c("euclidean", "sqeuclidean", "correlation", "inner", "cosine",
                   "manhattan", "chebyshev", "precomputed"),
        embedding_metric = metric, max_pairs = NULL, seed = 0, n_jobs = 1L,
        align = FALSE, bins = 100L, progress = FALSE)
\method{print}{tovi_shepard}(x, ...)
\method{plot}{tovi_shepard}(x, main = "Shepard diagram", ...)
}
\arguments{
  \item{x, y}{as for \code{\link{rank_error}}, with at least 2 items:
    coordinates, or with \code{"precomputed"} a square matrix of
    dissimilarities or a \code{dist} object; for \code{print} and
    \code{plot}, \code{x} is a result.}
  \item{metric, embedding_metric}{as for \code{\link{rank_error}}.}
  \item{max_pairs}{the most pairs Spearman's \eqn{\rho}{rho} reads in full
    (16 bytes each; default 50 000 000; 0 skips it).}
  \item{seed}{which pairs the sample holds, when there is one: a whole
    number from 0 to \eqn{2^{53} - 1}{2^53 - 1}.}
  \item{n_jobs}{threads, as for \code{\link{rank_error}}; the result is the
    same to the bit for any.}
  \item{align}{as for \code{\link{rank_error}}.}
  \item{bins}{bins per axis of the histogram (0 to 1024; 0 for none, which
    saves a second pass over the pairs).}
  \item{progress}{\code{TRUE} to draw a progress bar while the call runs.}
  \item{main, ...}{the title, and further arguments of \code{image}.}
}
\value{
  A list of class \code{"tovi_shepard"}: \code{normalized_stress},
  \code{scale_normalized_stress}, \code{scale} (\eqn{\alpha}{alpha}),
  \code{pearson_r}, \code{spearman_rho}; \code{pairs} (the pairs of the
  figures), \code{left_out}, \code{spearman_pairs} and
  \code{spearman_sampled}; \code{histogram}, a \code{bins} by \code{bins}
  matrix of the exact count of pairs per cell (\eqn{d_X}{d_X} by row,
  \eqn{d_Y}{d_Y} by column) over \code{x_edges} and \code{y_edges}, which
  span \code{x_range} and \code{y_range}; and
  \code{n}, \code{metric}, \code{embedding_metric}. \code{plot} draws the
  histogram with \code{image} on a log colour scale, with its key and the
  line \eqn{d_Y = d_X / \alpha}{d_Y = d_X / alpha}.
}
\examples{
x <- as.matrix(iris[, 1:4])
s <- shepard(x, prcomp(x)$x[, 1:2])
s
plot(s)
}
