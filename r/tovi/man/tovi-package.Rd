\name{tovi-package}
\alias{tovi-package}
\alias{tovi}
\docType{package}
\title{Item-by-item rank error between two representations of a data set}
\description{
  tovi tells, item by item, how well one representation of a data set keeps
  the neighbourhoods of another, for example how faithfully a 2-D embedding
  keeps the neighbours of high-dimensional data. \code{\link{rank_error}}
  computes the scores; \code{\link{tovi_scores}} describes their methods. The
  computation is tovi's exact core, compiled from the same sources as its
  other hosts, and gives the same bits. \code{\link{quality}} gives the
  quality measures (trustworthiness, continuity, \eqn{R_{NX}}{R_NX} and
  more), and both take Seurat and SingleCellExperiment objects
  (\code{\link{single_cell}}).

  The installed package carries tovi's front page,
  \code{system.file("README.md", package = "tovi")}, its licence,
  \code{system.file("LICENSE.txt", package = "tovi")}, and the documents
  the front page links to, in \code{system.file("docs", package = "tovi")}
  (\file{score.md}: the score and the metrics; \file{quality.md}: the
  quality measures; \file{r.md}: this package). \code{news(package =
  "tovi")} lists the changes, \code{vignette("single-cell", package =
  "tovi")} is a worked example on single cells, and \code{citation("tovi")}
  says how to cite it.
}
\examples{
s <- rank_error(as.matrix(iris[, 1:4]), prcomp(iris[, 1:4])$x[, 1:2])
summary(s)
citation("tovi")
}
