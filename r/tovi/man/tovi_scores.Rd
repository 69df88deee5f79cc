\name{tovi_scores}
\alias{tovi_scores}
\alias{print.tovi_scores}
\alias{summary.tovi_scores}
\alias{print.summary.tovi_scores}
\alias{plot.tovi_scores}
\title{Print, summarise and plot rank errors}
\description{
  Methods for the \code{"tovi_scores"} matrices made by
  \code{\link{rank_error}}.
}
\usage{
\method{print}{tovi_scores}(x, ...)
\method{summary}{tovi_scores}(object, ...)
\method{plot}{tovi_scores}(x, embedding = NULL, size = 1L, main = NULL, ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{rank_error}}.}
  \item{embedding}{\code{NULL}, or a numeric matrix or data frame with at
    least two columns, of which the first two are plotted: of all the items,
    or of the scored ones alone. After a subset (\code{items}) its rows are
    the scored items', matched by row names where both have them, else by
    position.}
  \item{size}{with \code{embedding}: the column of scores that colours the
    points, by number or by name (such as \code{"k=10"}).}
  \item{main}{the plot's title; by default it names the settings or the size.}
  \item{\dots}{passed on to \code{print} for the matrix, or to \code{plot}.}
}
\details{
  \code{print} shows the settings, then the score matrix.

  \code{summary} gives, per size, the mean and the median of the scores and
  the number of \code{NaN} scores (cells for which no item was selected);
  \code{NaN} scores are left out of the mean and the median.

  \code{plot} without \code{embedding} draws every item's score against the
  neighbourhood size, with the mean and the median over the items (the
  legend in the right margin). With \code{embedding} it draws the
  embedding's points coloured by their score at one size (low scores dark,
  high scores light), with a colour key beside them; items with a
  \code{NaN} score are grey crosses, counted under the key.
}
\value{
  \code{print} and \code{plot} return \code{x} invisibly. \code{summary}
  returns a data frame of class \code{"summary.tovi_scores"} with one row per
  size and the columns \code{mean}, \code{median} and \code{NaN}.
}
\seealso{\code{\link{rank_error}}}
\examples{
x <- as.matrix(iris[, 1:4])
y <- cmdscale(dist(x), k = 2)
s <- rank_error(x, y, k = c(5, 10, 20, 40))
rank_error(x[1:12, ], y[1:12, ], k = 3)   # printed by the method
summary(s)
plot(s)
plot(s, embedding = y, size = "k=10")
}
\keyword{hplot}
