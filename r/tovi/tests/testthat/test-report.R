# report() on the fixture every host writes a page of (tests/cases/report):
# the data read back from the page is, to the bit, what quality(), shepard()
# and the nearest lists give; the template's placeholders are filled; and
# the calls it refuses write nothing.

report_fixture <- function() {
    dir <- file.path(cases_dir(), "report")
    read <- function(f) as.matrix(utils::read.csv(file.path(dir, f), row.names = 1))
    labels <- utils::read.csv(file.path(dir, "labels.csv"), na.strings = "NA")
    list(x = read("reference.csv"), flat = read("flat.csv"), line = read("line.csv"),
         labels = stats::setNames(labels$class, labels$name))
}

stand_in_plotly <- function() {
    path <- tempfile(fileext = ".js")
    writeLines("/* a stand-in for plotly.js */ var Plotly = {};", path)
    path
}

page_data <- function(path) {
    page <- readChar(path, file.info(path)$size, useBytes = TRUE)
    open <- "<script type=\"application/json\" id=\"tovi-data\">"
    from <- regexpr(open, page, fixed = TRUE) + nchar(open)
    rest <- substr(page, from, nchar(page))
    jsonlite::fromJSON(substr(rest, 1L, regexpr("</script>", rest, fixed = TRUE) - 1L), simplifyVector = FALSE)
}

f64 <- function(v) {
    bytes <- base64enc::base64decode(v$f64)
    readBin(bytes, "double", length(bytes) / 8L, size = 8L, endian = "little")
}
i32 <- function(v) {
    bytes <- base64enc::base64decode(v$i32)
    readBin(bytes, "integer", length(bytes) / 4L, size = 4L, endian = "little")
}
figure <- function(v) if (is.null(v)) NaN else as.double(v)

# Bits, NaN as NaN.
same_bits <- function(a, b) {
    length(a) == length(b) && all((is.nan(a) & is.nan(b)) | (!is.na(a) & !is.na(b) & a == b & (1 / a) == (1 / b)))
}

test_that("the page's data is quality(), shepard() and the nearest lists to the bit", {
    skip_if_not_installed("jsonlite")
    skip_if_not_installed("base64enc")
    f <- report_fixture()
    page <- tempfile(fileext = ".html")
    script <- stand_in_plotly()
    k <- 5L
    suppressWarnings(report(f$x, list(flat = f$flat, line = f$line), labels = f$labels, k = k, file = page,
                            plotly_js = script, n_jobs = 2L))
    text <- readChar(page, file.info(page)$size, useBytes = TRUE)
    expect_false(grepl("<!-- TOVI_", text, fixed = TRUE))
    expect_true(grepl("<script>/* a stand-in for plotly.js */", text, fixed = TRUE))
    data <- page_data(page)
    n <- nrow(f$x)
    expect_identical(data$format, 1L)
    expect_identical(data$parameters$k, k)
    expect_identical(data$parameters$nitem, n)
    expect_identical(data$parameters$host, "r")
    expect_identical(unlist(data$items$names), rownames(f$x))
    expect_null(data$items$labels[[4L]])  # item03 has no label
    xlists <- matrix(i32(data$reference_neighbours), nrow = n, byrow = TRUE)
    expect_true(all(xlists >= 0L & xlists < n))
    for (e in seq_along(data$embeddings)) {
        got <- data$embeddings[[e]]
        y <- f[[got$name]]
        q <- suppressWarnings(quality(f$x, y, k = k, labels = f$labels))
        s <- suppressWarnings(shepard(f$x, y))
        at_k <- q$curves[k, ]
        sm <- got$summary
        for (pair in list(c("T", "trustworthiness"), c("C", "continuity"), c("R_NX", "r_nx"),
                          c("MRRE_intrusion", "mrre_false"), c("MRRE_extrusion", "mrre_lost"),
                          c("neighbourhood_hit", "neighbourhood_hit")))
            expect_true(same_bits(figure(sm[[pair[[1L]]]]), at_k[[pair[[2L]]]]), label = paste(got$name, pair[[1L]]))
        expect_true(same_bits(figure(sm$AUC), q$auc))
        expect_true(same_bits(c(figure(sm$K_max), figure(sm$Q_local), figure(sm$Q_global)),
                              unname(q$scalars[c("k_max", "q_local", "q_global")])))
        expect_true(same_bits(c(figure(sm$stress), figure(sm$scaled_stress), figure(sm$pearson), figure(sm$spearman)),
                              c(s$normalized_stress, s$scale_normalized_stress, s$pearson_r, s$spearman_rho)))
        expect_match(sm$ties, sprintf("^%d items have tied neighbours at k = 5", q$tied[[1L]]))
        expect_true(same_bits(f64(got$curves$R_NX), q$curves$r_nx))
        expect_true(same_bits(f64(got$curves$T), q$curves$trustworthiness))
        expect_identical(i32(got$curves$K), q$curves$K)
        for (m in c("trustworthiness", "continuity", "q_nx", "rank_error"))
            expect_true(same_bits(f64(got$per_item[[m]]), unname(q$per_item[[m]][, 1L])), label = paste(got$name, m))
        expect_identical(i32(got$shepard$histogram), as.integer(t(s$histogram)))
        expect_true(same_bits(c(figure(got$shepard$reference_range[[1L]]), figure(got$shepard$embedding_range[[2L]])),
                              c(s$x_range[[1L]], s$y_range[[2L]])))
        coordinates <- cbind(f64(got$coordinates$x), f64(got$coordinates$y))
        expect_true(same_bits(as.vector(coordinates), c(y[, 1L], if (ncol(y) > 1L) y[, 2L] else double(n))))
        # The lists hold the neighbourhoods the measures count: the items
        # shared by both lists are q_nx's, and the lists' own class shares
        # the neighbourhood hit's.
        ylists <- matrix(i32(got$neighbours), nrow = n, byrow = TRUE)
        shared <- vapply(seq_len(n), function(j) length(intersect(xlists[j, ], ylists[j, ])), integer(1))
        expect_true(same_bits(shared / k, unname(q$per_item$q_nx[, 1L])))
        codes <- f$labels[rownames(f$x)]
        hit <- vapply(seq_len(n), function(j) sum(codes[ylists[j, ] + 1L] == codes[[j]], na.rm = TRUE) / k, double(1))
        hit[is.na(codes)] <- NA
        expect_equal(hit, unname(q$per_item$neighbourhood_hit[, 1L]))
    }
    unlink(c(page, script))
})

test_that("report() refuses what it cannot write, and writes nothing", {
    f <- report_fixture()
    script <- stand_in_plotly()
    page <- tempfile(fileext = ".html")
    writeLines("the page before", page)
    call <- function(...) suppressWarnings(report(f$x, f$flat, file = page, ...))
    expect_error(call(plotly_js = file.path(tempdir(), "absent.js")), "is not a file")
    expect_error(call(plotly_js = script, k = 0), "from 1 to 38")
    expect_error(call(plotly_js = script, k = nrow(f$x) - 1L), "from 1 to 38")
    expect_error(call(plotly_js = script, k = c(2, 3)), "one whole number")
    expect_error(suppressWarnings(report(f$x, f$flat, file = script, plotly_js = script)), "a file that this call reads")
    expect_error(call(plotly_js = script, nonsense = 1), "unknown argument `nonsense`")
    withr_set <- Sys.getenv("TOVI_PLOTLY_JS", unset = NA)
    Sys.setenv(TOVI_PLOTLY_JS = file.path(tempdir(), "absent.js"))
    expect_error(call(), "TOVI_PLOTLY_JS=.*is not a file")
    if (is.na(withr_set)) Sys.unsetenv("TOVI_PLOTLY_JS") else Sys.setenv(TOVI_PLOTLY_JS = withr_set)
    expect_identical(readLines(page), "the page before")
    expect_identical(readLines(script), "/* a stand-in for plotly.js */ var Plotly = {};")
    expect_length(list.files(dirname(page), pattern = "\\.tmp$", all.files = TRUE), 0L)
    unlink(c(page, script))
})

test_that("a name or label holding </script> cannot close the page's script", {
    skip_if_not_installed("jsonlite")
    x <- matrix(c(0, 1, 3, 7), dimnames = list(c("</script>a", "b", "c", "d"), NULL))
    y <- matrix(c(0, 2, 1, 3), dimnames = list(rownames(x), NULL))
    page <- tempfile(fileext = ".html")
    script <- stand_in_plotly()
    suppressWarnings(report(x, y, labels = c("</script><b>", "x", "x", "y"), k = 1, file = page, plotly_js = script))
    text <- readChar(page, file.info(page)$size, useBytes = TRUE)
    expect_false(grepl("</script>a", text, fixed = TRUE))
    data <- page_data(page)
    expect_identical(data$items$names[[1L]], "</script>a")
    expect_identical(data$items$labels[[1L]], "</script><b>")
    unlink(c(page, script))
})

test_that("on a Seurat or SingleCellExperiment object, the page of the matrix call", {
    skip_if_not_installed("SeuratObject")
    skip_if_not_installed("jsonlite")
    env <- new.env()
    utils::data("pbmc_small", package = "SeuratObject", envir = env)
    object <- env$pbmc_small
    script <- stand_in_plotly()
    pages <- tempfile(fileext = c(".html", ".html"))
    pca <- SeuratObject::Embeddings(object, "pca")
    tsne <- SeuratObject::Embeddings(object, "tsne")
    suppressWarnings({
        report(object, "tsne", labels = "groups", k = 8, file = pages[[1L]], plotly_js = script, n_jobs = 2L)
        report(pca, list(tsne = tsne), labels = object[[]]$groups, k = 8, file = pages[[2L]], plotly_js = script)
    })
    from_object <- page_data(pages[[1L]])
    from_matrices <- page_data(pages[[2L]])
    expect_identical(from_object$parameters$labels, "groups")
    from_object$parameters$labels <- from_matrices$parameters$labels
    from_object$parameters$threads <- from_matrices$parameters$threads
    expect_identical(from_object, from_matrices)
    unlink(c(pages, script))
})
