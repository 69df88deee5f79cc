\name{report}
\alias{report}
\alias{report.default}
\alias{report.Seurat}
\alias{report.SingleCellExperiment}
\title{One self-contained HTML page of how well embeddings keep the neighbourhoods}
\description{
  Writes one HTML file that shows every embedding against the reference:
  the summary table (\eqn{T}, \eqn{C} and \eqn{R_{NX}}{R_NX} at \code{k},
  the AUC, \eqn{K_{max}}{K_max}, \eqn{Q_{local}}{Q_local},
  \eqn{Q_{global}}{Q_global}, the MRRE, the neighbourhood hit with
  \code{labels}, the Shepard figures and a note when ties decided
  anything), the curves (\eqn{R_{NX}}{R_NX} on a log \eqn{K} axis,
  \eqn{T} and \eqn{C} for \eqn{K < n/2}, with what a random embedding
  scores), a map of the items per embedding coloured by a per-item
  measure (hover an item for its values, click it to mark its \code{k}
  nearest in the reference and in each embedding, the lost and the false
  ones highlighted), the Shepard diagram and the call's parameters.

  Its script, styles and data are inline: the page opens offline and makes
  no request. Its numbers are those of \code{\link{quality}} (every
  \eqn{K}), \code{\link{shepard}} and the core's nearest lists, written
  with each double's exact bits. The page's format is in
  \file{docs/report.md}, at \code{system.file("docs", "report.md", package = "tovi")};
  the page is the one the command-line tool and the Python package write.
}
\usage{
report(x, embeddings, ...)

\method{report}{default}(x, embeddings, labels = NULL, k = NULL, file,
       metric = c("euclidean", "sqeuclidean", "correlation", "inner", "cosine",
                  "manhattan", "chebyshev", "precomputed"),
       embedding_metric = metric, n_jobs = 1L, align = FALSE, bins = 100L,
       max_pairs = NULL, seed = 0, plotly_js = NULL, ...)
\method{report}{Seurat}(x, embeddings, labels = NULL, k = NULL, file,
       reference = "pca", dims = NULL, ...)
\method{report}{SingleCellExperiment}(x, embeddings, labels = NULL, k = NULL, file,
       reference = "pca", dims = NULL, ...)
}
\arguments{
  \item{x}{the reference, as for \code{\link{quality}} (a matrix, a data
    frame, a \code{dist} object or, with \code{metric = "precomputed"}, a
    square matrix of dissimilarities); or a Seurat or SingleCellExperiment
    object.}
  \item{embeddings}{one embedding, or a list of them, named by the names
    shown on the page (unnamed ones are "embedding 1", ...); the map shows
    the first two coordinates of each, and none for one given as
    dissimilarities. For an object, the names of its reductions.}
  \item{labels}{a class label per item, as for \code{\link{quality}} (for
    an object, also a column of its cell table by name): the
    neighbourhood hit, and the labels on the page.}
  \item{k}{the neighbourhood size of the summary, the per-item measures
    and the nearest lists: one whole number from 1 to \eqn{n - 2} (default
    10, or \eqn{n - 2} for fewer items).}
  \item{file}{the page to write: whole, to a temporary file beside it that
    is then renamed, so that a failure leaves what was there. A file this
    call reads (the template, plotly.js) is refused.}
  \item{metric, embedding_metric, n_jobs, align}{as for \code{\link{quality}}.}
  \item{bins, max_pairs, seed}{as for \code{\link{shepard}}.}
  \item{plotly_js}{the copy of plotly.js that the page carries; by default
    the one that the environment variable \env{TOVI_PLOTLY_JS} names, else
    Debian's python3-plotly copy, else that of R's \pkg{plotly} package
    (Debian's carries a version older than the page needs). A copy named
    that is no file is refused, never passed over.}
  \item{reference, dims}{for an object, as for \code{\link{quality}}: the
    reduction or assay to judge against, and its columns.}
  \item{...}{for an object, the further arguments of the default method.}
}
\value{
  \code{file}, invisibly.
}
\seealso{\code{\link{quality}}, \code{\link{shepard}}}
\examples{
x <- as.matrix(iris[, 1:4])
page <- file.path(tempdir(), "report.html")
# Needs a copy of plotly.js (Debian's python3-plotly, R's plotly package,
# or TOVI_PLOTLY_JS); without one, report() says where it looked.
tryCatch(report(x, list(pca = prcomp(x)$x[, 1:2]), labels = iris$Species, k = 10,
                file = page),
         error = function(e) message(conditionMessage(e)))
}
