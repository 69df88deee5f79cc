# Seurat and SingleCellExperiment objects: the methods give the matrix
# call's values to the bit, cells are matched by name, add_rank_error() and
# add_quality() put every value back into the object, and what the object
# lacks is refused naming it. SeuratObject's pbmc_small (PCA and t-SNE of
# its cells) is the fixture; a SingleCellExperiment is made from it.

pbmc <- function() {
    skip_if_not_installed("SeuratObject")
    env <- new.env()
    utils::data("pbmc_small", package = "SeuratObject", envir = env)
    object <- env$pbmc_small
    # Six of its cells share one point of the PCA; five are left out, so
    # that no cell has tied neighbours (and quality() does not warn).
    object[, !duplicated(SeuratObject::Embeddings(object, "pca"))]
}

# The same cells, data and reductions as a SingleCellExperiment.
pbmc_sce <- function() {
    object <- pbmc()
    skip_if_not_installed("SingleCellExperiment")
    SingleCellExperiment::SingleCellExperiment(
        assays = list(logcounts = SeuratObject::GetAssayData(object[["RNA"]], "data")),
        colData = object[[]],
        reducedDims = list(PCA = SeuratObject::Embeddings(object, "pca"),
                           TSNE = SeuratObject::Embeddings(object, "tsne")))
}

pbmc_matrices <- function(object) {
    list(pca = SeuratObject::Embeddings(object, "pca"), tsne = SeuratObject::Embeddings(object, "tsne"),
         data = t(as.matrix(SeuratObject::GetAssayData(object[["RNA"]], "data"))))
}

test_that("the methods give the matrix call's values to the bit, on either kind of object", {
    object <- pbmc()
    m <- pbmc_matrices(object)
    sce <- pbmc_sce()
    calls <- list(
        list(rank_error(object, reduction = "tsne", reference = "pca", k = c(5, 20)),
             rank_error(m$pca, m$tsne, k = c(5, 20))),
        list(rank_error(sce, reduction = "TSNE", reference = "PCA", dims = 1:5, fractions = 0.1, neighbours = "both"),
             rank_error(m$pca[, 1:5], m$tsne, fractions = 0.1, neighbours = "both")),
        list(rank_error(object, reduction = "tsne", reference = "RNA", k = 10),
             rank_error(m$data, m$tsne, k = 10)),
        list(quality(object, reduction = "tsne", dims = c("PC_1", "PC_2", "PC_3"), k = c(5, 10)),
             quality(m$pca[, 1:3], m$tsne, k = c(5, 10))),
        list(quality(sce, reduction = "TSNE", reference = "logcounts", k = 10, metric = "cosine",
                     embedding_metric = "euclidean"),
             quality(m$data, m$tsne, k = 10, metric = "cosine", embedding_metric = "euclidean")))
    for (pair in calls) expect_identical(pair[[1]], pair[[2]])
})

test_that("cells are matched by name, whatever order a reduction keeps them in", {
    object <- pbmc()
    m <- pbmc_matrices(object)
    # Past SeuratObject's own checks, which would put the rows in order.
    object@reductions$tsne@cell.embeddings <- m$tsne[rev(seq_len(nrow(m$tsne))), ]
    expect_identical(rank_error(object, reduction = "tsne", k = 10), rank_error(m$pca, m$tsne, k = 10))
    object@reductions$tsne@cell.embeddings <- m$tsne[-3, ]
    expect_error(rank_error(object, reduction = "tsne"),
                 "the reduction \"tsne\" does not hold each cell of the object once (it lacks \"GAACCTGATGAACC\")",
                 fixed = TRUE)
})

test_that("add_rank_error and add_quality write every value into the cells' table and the results beside", {
    object <- pbmc()
    m <- pbmc_matrices(object)
    before <- object[[]]
    out <- add_quality(object, reduction = "tsne", k = c(5, 10))
    out <- add_rank_error(out, reduction = "tsne", k = 10, neighbours = "both")
    q <- quality(m$pca, m$tsne, k = c(5, 10))
    s <- rank_error(m$pca, m$tsne, k = 10, neighbours = "both")
    table <- out[[]]
    expect_identical(table[names(before)], before)
    for (measure in names(q$per_item))
        for (k in c(5, 10))
            expect_identical(table[[sprintf("tovi_%s_k%d", measure, k)]],
                             unname(q$per_item[[measure]][, paste0("k=", k)]), label = paste(measure, k))
    expect_identical(table$tovi_rank_error_both_k10, unname(unclass(s)[, 1]))
    results <- out@misc$tovi
    expect_identical(results$quality$curves, q$curves)
    expect_identical(results$quality$scalars, as.list(q$scalars))
    expect_identical(results$quality$scalars$auc, q$auc)
    expect_identical(results$quality$tied, q$tied)
    expect_identical(results$quality$params[c("reduction", "reference", "k", "metric")],
                     list(reduction = "tsne", reference = "pca", k = c(5L, 10L), metric = "euclidean"))
    expect_identical(results$rank_error$columns, "tovi_rank_error_both_k10")
    expect_identical(results$rank_error$params$neighbours, "both")
    expect_null(results$rank_error$params$items)

    sce <- add_rank_error(add_quality(pbmc_sce(), reduction = "TSNE", reference = "PCA", k = 5, key = "tsne"),
                          reduction = "TSNE", reference = "PCA", k = 5, key = "tsne")
    data <- SummarizedExperiment::colData(sce)
    expect_identical(data$tsne_trustworthiness_k5, unname(quality(m$pca, m$tsne, k = 5)$per_item$trustworthiness[, 1]))
    expect_identical(data$tsne_rank_error_k5, unname(unclass(rank_error(m$pca, m$tsne, k = 5))[, 1]))
    expect_identical(S4Vectors::metadata(sce)$tsne$quality$curves, quality(m$pca, m$tsne, k = 5)$curves)
    expect_named(S4Vectors::metadata(sce)$tsne, c("quality", "rank_error"))
})

test_that("`labels` names a column of the cells' table, read by cell name", {
    skip_if_not("labels" %in% names(formals(quality.default)), "quality() takes no labels yet")
    object <- pbmc()
    m <- pbmc_matrices(object)
    clusters <- stats::setNames(object[[]]$RNA_snn_res.1, colnames(object))
    expected <- quality(m$pca, m$tsne, k = 10, labels = clusters)
    expect_identical(quality(object, reduction = "tsne", k = 10, labels = "RNA_snn_res.1"), expected)
    # The same labels given in another order, by name.
    expect_identical(quality(object, reduction = "tsne", k = 10, labels = rev(clusters)), expected)
    out <- add_quality(object, reduction = "tsne", k = 10, labels = "RNA_snn_res.1")
    for (measure in names(expected$per_item))
        expect_identical(out[[]][[paste0("tovi_", measure, "_k10")]], unname(expected$per_item[[measure]][, 1]))
    expect_identical(out@misc$tovi$quality$curves, expected$curves)
    expect_identical(out@misc$tovi$quality$params$labels, "RNA_snn_res.1")
})

test_that("cells left out of `items` get NA, the listed ones their values", {
    object <- pbmc()
    m <- pbmc_matrices(object)
    cells <- colnames(object)[c(7, 2)]
    out <- add_quality(object, reduction = "tsne", k = 5, items = cells)
    expected <- quality(m$pca, m$tsne, k = 5, items = cells)$per_item$continuity[, 1]
    got <- stats::setNames(out[[]]$tovi_continuity_k5, colnames(object))
    expect_identical(got[cells], expected)
    expect_true(all(is.na(got[-c(7, 2)])))
    expect_null(out@misc$tovi$quality$curves)
    expect_identical(out@misc$tovi$quality$params$items, cells)
})

test_that("a SingleCellExperiment without cell names pairs its reductions' rows with its columns", {
    sce <- pbmc_sce()
    m <- pbmc_matrices(pbmc())
    colnames(sce) <- NULL
    expect_identical(rank_error(sce, reduction = "TSNE", reference = "PCA", k = 10),
                     rank_error(unname(m$pca), unname(m$tsne), k = 10))
    out <- add_quality(sce, reduction = "TSNE", reference = "PCA", k = 10)
    expect_identical(SummarizedExperiment::colData(out)$tovi_q_nx_k10,
                     unname(quality(m$pca, m$tsne, k = 10)$per_item$q_nx[, 1]))
    expect_error(add_quality(sce, reduction = "TSNE", reference = "PCA", k = 10, items = 1:3),
                 "the object's cells have no names, so a list of `items` cannot be written back", fixed = TRUE)
})

test_that("what the object lacks is refused, naming what it has", {
    object <- pbmc()
    refusals <- list(
        list(function() rank_error(object), "give `reduction =`, the embedding to judge: one of the object's reductions, \"pca\", \"tsne\""),
        list(function() rank_error(object, reduction = "umap"), "the Seurat object has no reduction \"umap\": it has \"pca\", \"tsne\""),
        list(function() quality(object, reduction = "tsne", reference = "ADT"),
             "the Seurat object has no reduction or assay \"ADT\": it has \"pca\", \"tsne\", \"RNA\""),
        list(function() rank_error(object, reduction = "tsne", dims = 0:2),
             "`dims` must pick distinct columns of the reduction \"pca\": numbers from 1 to 19, or its column names"),
        list(function() add_quality(object, reduction = "tsne", labels = "cell_type", k = 5),
             "`labels`: the meta.data of the object has no column \"cell_type\""),
        list(function() add_rank_error(object, reduction = "tsne", key = ""),
             "`key` must be one non-empty string"),
        list(function() add_rank_error(matrix(1:4, 2), reduction = "tsne"),
             "`object` must be a Seurat or a SingleCellExperiment object, not matrix"))
    for (r in refusals) expect_error(r[[1]](), r[[2]], fixed = TRUE)
})

test_that("the default methods refuse an argument they do not know, now that they take `...`", {
    x <- grid_points(20, 3)
    y <- grid_points(20, 2)
    expect_error(rank_error(x, y, kk = 5), "unknown argument `kk`", fixed = TRUE)
    expect_error(quality(x, y, k = 5, reduction = "tsne"), "unknown argument `reduction`", fixed = TRUE)
    expect_error(rank_error(x, y, 5, NULL, "euclidean", "near", 1L, "euclidean", NULL, FALSE, FALSE, 3),
                 "1 argument(s) beyond those of the call were given without a name", fixed = TRUE)
})
