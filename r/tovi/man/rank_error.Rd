\name{rank_error}
\alias{rank_error}
\alias{rank_error.default}
\title{Item-by-item rank error between two representations}
\description{
  For every item, how differently two representations of the same items
  order that item's neighbours: the mean absolute difference between the two
  ranks, over the items that lie in the chosen neighbourhood of the item in at
  least one of the two representations. 0 means the neighbourhood is kept
  exactly; larger means it is reordered more.
}
\usage{
rank_error(x, ...)

\method{rank_error}{default}(x, y, k = NULL, fractions = NULL,
           metric = c("euclidean", "sqeuclidean", "correlation", "inner", "cosine",
                      "manhattan", "chebyshev", "precomputed"),
           neighbours = c("near", "far", "both"), n_jobs = 1L, embedding_metric = metric,
           items = NULL, progress = FALSE, align = FALSE, ...)
}
\arguments{
  \item{x, y}{the two representations: numeric matrices, or data frames of
    numeric columns, with one row per item, for the same items. They may have
    different numbers of columns. \code{NA} (or \code{NaN}, or the value
    \code{-1e20}) marks a missing coordinate; every item needs one coordinate
    present, and infinite coordinates are refused. When both have row names
    (or labels), they must name the same items (see \code{align}); otherwise
    rows are paired by position.
    Either may instead be a matrix of dissimilarities: a \code{dist} object
    (always), or, with the metric \code{"precomputed"}, a square numeric
    matrix whose row \eqn{i} holds item \eqn{i}'s dissimilarity to every
    item (it need not be symmetric; the diagonal is used as given). Every
    entry must be a finite number: \code{NA}, \code{NaN}, \code{Inf} and
    -1e20 are refused there, naming the first by its row and column (of a
    \code{dist}, the pair of items). A data frame or matrix column named
    like item ids (\code{"id"}, \code{"cell_id"}, ...), or a first column of
    strictly increasing whole numbers, is scored as a coordinate with a
    warning.
    \code{y} may also be a list of embeddings (\code{list(umap = u, tsne =
    t)}), each checked as alone (a refusal names it) and all scored against
    \code{x} in one pass over the items, the reference's side of each item
    made once for all; \code{embedding_metric} then applies to every one.}
  \item{...}{the arguments of the method: for matrices, data frames and
    \code{dist} objects those below; for Seurat and SingleCellExperiment
    objects see \code{\link{single_cell}}.}
  \item{k}{neighbourhood sizes as numbers of neighbours: whole numbers from 1
    to \eqn{n - 1} for \eqn{n} items. One result column per size.}
  \item{fractions}{neighbourhood sizes as fractions of the number of items,
    passed unchanged; the size used is \eqn{t = \mathrm{trunc}(n f)}{t =
    trunc(n * f)}, which must lie from 1 to \eqn{n - 1}. Give \code{k} or
    \code{fractions}, not both, and each size once (two sizes with the same
    \eqn{t} are refused). With neither, the size is \code{k = 10}, or
    \code{k = n - 1} when there are fewer than 11 items.}
  \item{metric}{the dissimilarity of \code{x}: \code{"euclidean"} and
    \code{"sqeuclidean"}, the (squared) Euclidean distance, which rank
    alike; \code{"correlation"}, minus the Pearson correlation of two
    rows (with complete data, times the number of columns, which keeps the
    order), with a warning for a representation of 2 coordinates or fewer,
    where any two rows correlate at +1 or -1; \code{"inner"}, minus the
    inner product of two rows, which cannot take missing values (refused);
    \code{"cosine"}, one minus the cosine of the angle between two rows;
    \code{"manhattan"}, the city-block distance; \code{"chebyshev"}, the
    largest difference of one coordinate (\code{dist}'s \code{"maximum"});
    \code{"precomputed"},
    \code{x} is a matrix of dissimilarities.
    Unique abbreviations are accepted.}
  \item{embedding_metric}{the dissimilarity of \code{y}, one of the same;
    by default that of \code{x}.}
  \item{neighbours}{which items count for an item: \code{"near"}, its
    \eqn{t} nearest neighbours (itself excluded); \code{"far"}, its \eqn{t}
    farthest items; \code{"both"}, either.}
  \item{n_jobs}{the number of threads to score on: 1 (the default) or
    \code{NULL} is one; a larger count that many, \code{-1} every core the
    process may use, \code{-k} all but \eqn{k - 1}; 0 is refused. At most
    one per usable core and per item is started.
    The threads share one copy of both matrices and take the items a few at
    a time; the result is the same to the bit for every \code{n_jobs}. R
    itself stays single-threaded: the threads run in compiled code only,
    while R's thread waits for them, and the call returns when all have
    finished. An interrupt (Ctrl-C, or SIGINT to Rscript) stops them within
    about a second and ends the call with R's own interrupt condition, as
    base R's calls do: \code{tryCatch(error = )} and \code{try()} let it
    through, so a script stops.}
  \item{items}{\code{NULL} (every item), or the items to score: whole
    numbers from 1 to \eqn{n}, or row names of \code{x}; any order, each at
    most once; or a logical vector of \eqn{n} (no \code{NA}), which
    selects the items where it is \code{TRUE}. Each is still ranked against all \eqn{n} items, and its row is
    the same to the bit as in the result for every item; the result has one
    row per listed item, in the order given.}
  \item{progress}{\code{TRUE} draws a text progress bar (items done) on the
    console while the call runs.}
  \item{align}{when both \code{x} and \code{y} have row names and they
    name the same items in another order, \code{FALSE} (the default) stops
    with an error that says so, and \code{TRUE} puts the rows of \code{y}
    (and for a matrix of dissimilarities its columns) into the order of
    \code{x}. Names that differ always stop, naming the first one that
    \code{x} lacks. When only one side has row names, the rows are paired
    by position with a warning, and \code{TRUE} stops; automatic row names,
    and names \code{"1"} to \code{"n"} in order, are none. A matrix of
    dissimilarities has its columns matched to its rows by their names.}
}
\details{
  Each item's dissimilarities to all items are ranked in each representation
  (rank 1 is the nearest, normally the item itself). Equal dissimilarities
  still get distinct ranks, in a fixed order, so results are reproducible to
  the bit and equal to those of tovi's other hosts.

  A count \eqn{k} is passed as the smallest fraction \eqn{f \ge k / n}{f >=
  k / n} with \eqn{n f \ge k}{n * f >= k}, so that exactly \eqn{k}
  neighbours are used (for 100 items, \code{fractions = 0.29} uses 28, while
  \code{k = 29} uses 29).

  With missing coordinates, squared distances are taken over the coordinates
  present in both items and scaled up to all of them; correlations are taken
  over the shared coordinates, in single precision. Two items with no
  coordinate in common have an undefined (\code{NaN}) dissimilarity.
}
\value{
  A numeric matrix of class \code{"tovi_scores"} with one row per item, or
  per listed item (row names from \code{x}) and one column per size, named \code{"k=10"} for a
  count or \code{"f=0.05"} for a fraction. Attributes \code{metric} and
  \code{embedding_metric} (what was used: \code{"precomputed"} for a
  matrix or a \code{dist}, with \code{metric_method} and
  \code{embedding_metric_method} the \code{dist}'s method where it has
  one), \code{neighbours}, \code{size_kind} (\code{"k"} or \code{"f"}),
  \code{sizes}, \code{fractions} (the fractions passed to the core),
  \code{items} (the scored positions, or \code{NULL} for all) and
  \code{n_items} record the call. See \code{\link{tovi_scores}} for its methods. For a
  list \code{y}, a list of such matrices with the names of \code{y}, each
  identical to the result of its own call. When the core
  cannot get working memory, the call ends with an error saying so, never
  with a result.
}
\seealso{\code{\link{tovi_scores}}}
\examples{
x <- as.matrix(iris[, 1:4])
y <- cmdscale(dist(x), k = 2)
s <- rank_error(x, y, k = c(5, 20, 50))
summary(s)

## The rows of the items whose neighbourhoods changed most:
head(order(s[, "k=20"], decreasing = TRUE))

## The same scores, computed on two threads:
identical(rank_error(x, y, k = 20, n_jobs = 2), rank_error(x, y, k = 20))

## A dist object, and a metric of its own for the embedding:
rank_error(dist(x, "manhattan"), y, k = 20, embedding_metric = "euclidean")[1:5, ]

## Missing coordinates:
x[c(3, 60), 2] <- NA
rank_error(x, y, fractions = 0.1, neighbours = "both")[1:5, ]
}
\keyword{multivariate}
