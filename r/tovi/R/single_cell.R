# Seurat (SeuratObject) and SingleCellExperiment objects: one of the
# object's reductions (the embedding) judged against a reference, another
# reduction or an assay's data, with the cells matched by name. Both sides
# are put into the object's order of cells and handed to the matrix call,
# so the values are its values to the bit. add_rank_error() and
# add_quality() write them back into the object. Neither package is needed
# to install tovi (Suggests); an object of theirs brings its package along.

# What tovi reads from and writes to each kind of object.
single_cell_adapter <- function(object) {
    if (inherits(object, "Seurat")) {
        return(list(
            kind = "Seurat", columns_in = "meta.data", results_in = "misc",
            cells = colnames(object), n = ncol(object),
            reductions = function() SeuratObject::Reductions(object),
            reduction = function(name) SeuratObject::Embeddings(object, reduction = name),
            assays = function() SeuratObject::Assays(object),
            # The normalised values (the "data" slot or layer).
            assay = function(name) SeuratObject::GetAssayData(object[[name]], "data"),
            column_names = function() colnames(object[[]]),
            column = function(name) object[[]][[name]],
            add_columns = function(frame) SeuratObject::AddMetaData(object, metadata = frame),
            results = function(key) object@misc[[key]],
            set_results = function(key, value) {
                object@misc[[key]] <- value
                object
            }))
    }
    if (inherits(object, "SingleCellExperiment")) {
        return(list(
            kind = "SingleCellExperiment", columns_in = "colData", results_in = "metadata",
            cells = colnames(object), n = ncol(object),
            reductions = function() SingleCellExperiment::reducedDimNames(object),
            reduction = function(name) SingleCellExperiment::reducedDim(object, name, withDimnames = TRUE),
            assays = function() SummarizedExperiment::assayNames(object),
            assay = function(name) SummarizedExperiment::assay(object, name, withDimnames = TRUE),
            column_names = function() colnames(SummarizedExperiment::colData(object)),
            column = function(name) SummarizedExperiment::colData(object)[[name]],
            add_columns = function(frame) {
                data <- SummarizedExperiment::colData(object)
                for (name in names(frame)) data[[name]] <- frame[[name]]
                SummarizedExperiment::`colData<-`(object, value = data)
            },
            results = function(key) S4Vectors::metadata(object)[[key]],
            set_results = function(key, value) {
                data <- S4Vectors::metadata(object)
                data[[key]] <- value
                S4Vectors::`metadata<-`(object, value = data)
            }))
    }
    stop(sprintf("`object` must be a Seurat or a SingleCellExperiment object, not %s", class(object)[[1L]]),
         call. = FALSE)
}

# The cells x coordinates matrix of a reduction, or of an assay's data
# (transposed from features x cells, made dense), with `dims` picking its
# columns; rows in the object's order of cells.
single_cell_matrix <- function(adapter, name, what, dims = NULL) {
    if (!is.character(name) || length(name) != 1L || is.na(name))
        stop(sprintf("`%s` must name one reduction or assay of the %s object", what, adapter$kind), call. = FALSE)
    reductions <- adapter$reductions()
    if (name %in% reductions) {
        m <- adapter$reduction(name)
        source <- "reduction"
    } else if (what == "reference" && name %in% adapter$assays()) {
        data <- adapter$assay(name)
        cells <- ncol(data)
        m <- tryCatch(t(as.matrix(data)), error = function(e) {
            stop(sprintf(paste("the assay \"%s\" (%d features x %d cells) needs %.1f GB as a dense matrix,",
                               "which could not be made (%s): use a reduction such as \"pca\" as the reference"),
                         name, nrow(data), cells, 8 * nrow(data) * cells / 2^30, conditionMessage(e)),
                 call. = FALSE)
        })
        source <- "assay"
    } else {
        known <- if (what == "reference") c(reductions, adapter$assays()) else reductions
        stop(sprintf("the %s object has no %s \"%s\": it has %s", adapter$kind,
                     if (what == "reference") "reduction or assay" else "reduction", name,
                     if (length(known)) quote_all(known) else "none"), call. = FALSE)
    }
    if (!is.null(dims)) {
        valid <- if (is.character(dims)) !anyNA(dims) && all(dims %in% colnames(m))
                 else is.numeric(dims) && !anyNA(dims) && all(dims == round(dims)) && all(dims >= 1 & dims <= ncol(m))
        if (!length(dims) || !valid || anyDuplicated(dims))
            stop(sprintf("`dims` must pick distinct columns of the %s \"%s\": numbers from 1 to %d, or its column names",
                         source, name, ncol(m)), call. = FALSE)
        m <- m[, dims, drop = FALSE]
    }
    cells <- adapter$cells
    if (is.null(cells)) {
        # Cells without names are the object's columns, in order.
        if (nrow(m) != adapter$n)
            stop(sprintf("the %s \"%s\" has %d rows for the object's %d cells", source, name, nrow(m), adapter$n),
                 call. = FALSE)
        rownames(m) <- NULL
        return(list(values = m, source = source))
    }
    rows <- rownames(m)
    if (is.null(rows) && nrow(m) == length(cells)) rows <- cells
    lacking <- setdiff(cells, rows)
    if (length(lacking) || nrow(m) != length(cells))
        stop(sprintf("the %s \"%s\" does not hold each cell of the object once%s", source, name,
                     if (length(lacking)) sprintf(" (it lacks \"%s\")", lacking[[1L]]) else ""), call. = FALSE)
    m <- m[match(cells, rows), , drop = FALSE]
    rownames(m) <- cells
    list(values = m, source = source)
}

# One label per cell: a column of the object's cell table, by name, or the
# labels themselves.
single_cell_labels <- function(adapter, labels) {
    if (is.null(labels)) return(NULL)
    if (is.character(labels) && length(labels) == 1L) {
        if (!labels %in% adapter$column_names())
            stop(sprintf("`labels`: the %s of the object has no column \"%s\"", adapter$columns_in, labels),
                 call. = FALSE)
        values <- adapter$column(labels)
        if (!is.null(adapter$cells)) names(values) <- adapter$cells
        return(values)
    }
    labels
}

# The matrix call on the object's two matrices; `call` is a default method.
single_cell_call <- function(call, object, reduction, reference, dims, labels, ...) {
    adapter <- single_cell_adapter(object)
    if (missing(reduction) || is.null(reduction))
        stop(sprintf("give `reduction =`, the embedding to judge: one of the object's reductions, %s",
                     quote_all(adapter$reductions())), call. = FALSE)
    x <- single_cell_matrix(adapter, reference, "reference", dims)$values
    y <- single_cell_matrix(adapter, reduction, "reduction")$values
    more <- list(...)
    if (!is.null(labels)) more$labels <- single_cell_labels(adapter, labels)
    do.call(call, c(list(x, y), more))
}

rank_error.Seurat <- function(x, reduction, reference = "pca", dims = NULL, ...) {
    single_cell_call(rank_error.default, x, reduction, reference, dims, NULL, ...)
}
rank_error.SingleCellExperiment <- rank_error.Seurat

quality.Seurat <- function(x, reduction, reference = "pca", dims = NULL, labels = NULL, ...) {
    single_cell_call(quality.default, x, reduction, reference, dims, labels, ...)
}
quality.SingleCellExperiment <- quality.Seurat

# The column of a size in the object's cell table: k=10 as k10, f=0.1 as f0.1.
size_suffix <- function(labels) sub("=", "", labels, fixed = TRUE)

# Per-cell values into the cell table, NA for cells a list of items left out.
per_cell_frame <- function(adapter, values) {
    cells <- adapter$cells
    frame <- as.data.frame(lapply(values, function(v) {
        if (!is.null(cells)) return(v[match(cells, names(v))])
        if (length(v) != adapter$n)
            stop("the object's cells have no names, so a list of `items` cannot be written back: score every cell",
                 call. = FALSE)
        unname(v)
    }), optional = TRUE)
    names(frame) <- names(values)
    if (!is.null(cells)) rownames(frame) <- cells
    frame
}

check_key <- function(key) {
    if (!is.character(key) || length(key) != 1L || is.na(key) || !nzchar(key))
        stop("`key` must be one non-empty string, the prefix of the columns and the name of the results", call. = FALSE)
}

store_results <- function(adapter, key, part, value) {
    entry <- adapter$results(key)
    if (!is.list(entry)) entry <- list()
    entry[[part]] <- value
    adapter$set_results(key, entry)
}

add_rank_error <- function(object, reduction, reference = "pca", dims = NULL, ..., key = "tovi") {
    check_key(key)
    adapter <- single_cell_adapter(object)
    scores <- single_cell_call(rank_error.default, object, reduction, reference, dims, NULL, ...)
    neighbours <- attr(scores, "neighbours")
    stem <- if (neighbours == "near") "rank_error" else paste0("rank_error_", neighbours)
    m <- plain_scores(scores)
    values <- lapply(seq_len(ncol(m)), function(j) stats::setNames(m[, j], rownames(m)))
    names(values) <- paste(key, stem, size_suffix(colnames(m)), sep = "_")
    object <- adapter$add_columns(per_cell_frame(adapter, values))
    adapter <- single_cell_adapter(object)
    summary_ <- summary(scores)
    store_results(adapter, key, "rank_error", list(
        columns = names(values),
        summary = data.frame(mean = summary_$mean, median = summary_$median, "NaN" = summary_$`NaN`,
                             row.names = rownames(summary_), check.names = FALSE),
        params = list(reduction = reduction, reference = reference, dims = dims,
                      size_kind = attr(scores, "size_kind"), sizes = attr(scores, "sizes"),
                      fractions = attr(scores, "fractions"), metric = attr(scores, "metric"),
                      embedding_metric = attr(scores, "embedding_metric"), neighbours = neighbours,
                      items = if (is.null(list(...)$items)) NULL else rownames(m))))
}

add_quality <- function(object, reduction, reference = "pca", dims = NULL, labels = NULL, ..., key = "tovi") {
    check_key(key)
    adapter <- single_cell_adapter(object)
    result <- single_cell_call(quality.default, object, reduction, reference, dims, labels, ...)
    values <- list()
    for (measure in names(result$per_item)) {
        m <- result$per_item[[measure]]
        for (j in seq_len(ncol(m)))
            values[[paste(key, measure, size_suffix(colnames(m)[[j]]), sep = "_")]] <-
                stats::setNames(m[, j], rownames(m))
    }
    if (length(values)) object <- adapter$add_columns(per_cell_frame(adapter, values))
    adapter <- single_cell_adapter(object)
    # The AUC and the figures of the curves (K_max, Q_local, ...), for all
    # the cells; the count of cells with tied neighbours per size.
    scalars <- if (is.null(result$scalars)) NULL else as.list(result$scalars)
    store_results(adapter, key, "quality", list(
        columns = names(values),
        curves = result$curves,
        scalars = scalars,
        tied = result$tied,
        hits = result$hits,
        params = list(reduction = reduction, reference = reference, dims = dims,
                      labels = if (is.character(labels) && length(labels) == 1L) labels else NULL,
                      k = result$k, max_k = if (is.null(result$curves)) NULL else nrow(result$curves),
                      metric = result$metric, embedding_metric = result$embedding_metric, n = result$n,
                      items = if (is.null(result$items)) NULL else rownames(result$per_item[[1L]]))))
}
