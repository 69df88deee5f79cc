# rank_error() and quality() dispatch on their first argument: matrices,
# data frames and dist objects go to the default methods (rank_error.R,
# quality.R), Seurat and SingleCellExperiment objects to single_cell.R.
rank_error <- function(x, ...) UseMethod("rank_error")
quality <- function(x, ...) UseMethod("quality")

# The default methods take `...` as a method must, and refuse what lands
# there: a misspelt argument would otherwise be dropped without a word.
no_further_arguments <- function(...) {
    if (...length() == 0L) return(invisible())
    given <- names(list(...))
    named <- if (is.null(given)) character(0) else given[nzchar(given)]
    if (length(named))
        stop(sprintf("unknown argument `%s`", named[[1L]]), call. = FALSE)
    stop(sprintf("%d argument(s) beyond those of the call were given without a name", ...length()), call. = FALSE)
}
