# rank_error() and quality() dispatch on their first argument: matrices,
# data frames and dist objects go to the default methods (rank_error.R,
# quality.R), Seurat and SingleCellExperiment objects to single_cell.R.
rank_error <- function(x, ...) UseMethod("rank_error")
quality <- function(x, ...) UseMethod("quality")
