\name{single_cell}
\alias{single_cell}
\alias{rank_error.Seurat}
\alias{rank_error.SingleCellExperiment}
\alias{quality.Seurat}
\alias{quality.SingleCellExperiment}
\alias{add_rank_error}
\alias{add_quality}
\title{tovi on Seurat and SingleCellExperiment objects}
\description{
  \code{\link{rank_error}} and \code{\link{quality}} judge one of the
  object's reductions (the embedding, for example a t-SNE or UMAP) against
  a reference: another reduction (for example the PCA, or some of its
  components) or the data of an assay. \code{add_rank_error} and
  \code{add_quality} return the object with the per-cell values as new
  columns of its cell table (Seurat's \code{meta.data}, the
  SingleCellExperiment's \code{colData}) and the curves, the AUC and the
  call's settings in its results (Seurat's \code{misc}, the
  SingleCellExperiment's \code{metadata}).

  Cells are matched by name: both matrices are put into the object's order
  of cells (a reduction lacking a cell is refused, naming it) and handed to
  the matrix call, so every value is that of \code{rank_error} or
  \code{quality} on the two matrices, to the bit. A SingleCellExperiment
  without column names pairs its reductions' rows with its columns by
  position, as it stores them.

  tovi needs neither package to install: these methods are there when
  SeuratObject (which Seurat builds on) or SingleCellExperiment is.
}
\usage{
\method{rank_error}{Seurat}(x, reduction, reference = "pca", dims = NULL, ...)
\method{rank_error}{SingleCellExperiment}(x, reduction, reference = "pca", dims = NULL, ...)
\method{quality}{Seurat}(x, reduction, reference = "pca", dims = NULL, labels = NULL, ...)
\method{quality}{SingleCellExperiment}(x, reduction, reference = "pca", dims = NULL, labels = NULL, ...)

add_rank_error(object, reduction, reference = "pca", dims = NULL, ..., key = "tovi")
add_quality(object, reduction, reference = "pca", dims = NULL, labels = NULL, ...,
            key = "tovi")
}
\arguments{
  \item{x, object}{a Seurat object (package SeuratObject) or a
    SingleCellExperiment.}
  \item{reduction}{the name of the reduction to judge, the embedding
    (\code{y} of the matrix call): for example \code{"umap"} or
    \code{"tsne"} (\code{"UMAP"}, \code{"TSNE"} in a SingleCellExperiment).
    Every column of it is used.}
  \item{reference}{the representation it is judged against (\code{x} of
    the matrix call): the name of a reduction, or of an assay, whose data
    are then used as a dense matrix of cells by features (Seurat: the
    assay's normalised \code{"data"}; SingleCellExperiment: the assay of
    that name, for example \code{"logcounts"}). Reductions are looked up
    first. A SingleCellExperiment names its PCA \code{"PCA"}.}
  \item{dims}{\code{NULL} for every column of the reference, or the columns
    to use, by position or by name (for example \code{1:10}, the first ten
    principal components).}
  \item{labels}{\code{NULL}, or the cells' classes for the measures that
    use them: the name of a column of the cell table, or one label per
    cell.}
  \item{...}{the further arguments of the matrix call (\code{k},
    \code{fractions}, \code{metric}, \code{embedding_metric},
    \code{neighbours}, \code{max_k}, \code{items}, \code{n_jobs},
    \code{progress}); \code{items} may name cells.}
  \item{key}{the prefix of the new columns and the name of the entry of the
    results.}
}
\value{
  \code{rank_error} and \code{quality}: the result of the matrix call, one
  row per cell, named by cell.

  \code{add_rank_error}: the object, with a column
  \code{KEY_rank_error_k10} per size (\code{KEY_rank_error_f0.1} for a
  fraction; \code{KEY_rank_error_both_k10} and \code{_far_} for those
  neighbourhoods) and, under \code{KEY} in its results, an entry
  \code{rank_error}: \code{columns} (the names of the new columns),
  \code{summary} (mean, median and \code{NaN} count per size) and
  \code{params} (the call's settings, as the Python package names them).

  \code{add_quality}: the object, with a column \code{KEY_MEASURE_k10} per
  per-item measure of \code{\link{quality}}'s \code{per_item}
  (\code{trustworthiness}, \code{continuity}, \code{q_nx},
  \code{rank_error}, \code{tied}, ...) and size, and under \code{KEY} an
  entry \code{quality}: \code{columns}, \code{curves} (the data frame of
  \code{\link{quality}}; \code{NULL} for a list of \code{items}),
  \code{scalars} (a list: the AUC of \eqn{R_{NX}}{R_NX} and the figures of
  the curves, \code{K_max}, \code{Q_local} and the others of
  \code{quality}'s \code{scalars}; \code{NULL} for a list of \code{items}),
  \code{tied} (per size, the cells with tied neighbours) and \code{params}.

  Cells that \code{items} leaves out get \code{NA} in the new columns. A
  second call with the same \code{key} replaces the columns of the same
  names and the entry of the same kind, and keeps the other kind's.
}
\seealso{
  \code{\link{rank_error}} and \code{\link{quality}} for the measures and
  the matrix calls; \code{vignette("single-cell", package = "tovi")} for a
  worked example on SeuratObject's \code{pbmc_small}.
}
\examples{
if (requireNamespace("SeuratObject", quietly = TRUE)) {
    data("pbmc_small", package = "SeuratObject")
    ## The t-SNE judged against the first ten principal components:
    s <- rank_error(pbmc_small, reduction = "tsne", reference = "pca", dims = 1:10, k = 10)
    summary(s)
    q <- quality(pbmc_small, reduction = "tsne", reference = "pca", dims = 1:10)
    q$auc

    ## The values written back into the object:
    pbmc <- add_quality(pbmc_small, reduction = "tsne", dims = 1:10, k = 10)
    pbmc <- add_rank_error(pbmc, reduction = "tsne", dims = 1:10, k = 10)
    head(pbmc[[]][, c("tovi_trustworthiness_k10", "tovi_rank_error_k10")])
    names(pbmc@misc$tovi)
}
## A SingleCellExperiment takes the same calls, with its own names
## ("TSNE", "PCA", "logcounts"): see the vignette.
}
\keyword{multivariate}
