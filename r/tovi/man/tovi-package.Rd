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
  other hosts, and gives the same bits.
}
\examples{
s <- rank_error(as.matrix(iris[, 1:4]), prcomp(iris[, 1:4])$x[, 1:2])
summary(s)
}
