# The metrics beyond the squared distance, a metric per side, and matrices of
# dissimilarities (`dist` objects, square matrices). On data without ties any
# correct matrix of a metric's values gives the same ranks, so the scores of
# R's own matrices must equal those of the coordinates, to the bit.

no_ties <- function(n, d, seed) {
    set.seed(seed)
    matrix(rnorm(n * d), nrow = n)
}

cosine_matrix <- function(m) {
    unit <- m / sqrt(rowSums(m * m))
    1 - tcrossprod(unit)
}

test_that("R's matrices score as the coordinates do", {
    x <- no_ties(40, 6, 1)
    y <- no_ties(40, 2, 2)
    sizes <- c(3, 10, 30)
    plain <- function(s) as.vector(s)
    direct <- plain(rank_error(x, y, k = sizes, neighbours = "both"))
    expect_identical(plain(rank_error(dist(x), dist(y), k = sizes, neighbours = "both")), direct)
    expect_identical(plain(rank_error(as.matrix(dist(x)), as.matrix(dist(y)), k = sizes, neighbours = "both",
                                      metric = "precomputed")), direct)
    expect_identical(plain(rank_error(x, y, k = sizes, metric = "manhattan")),
                     plain(rank_error(dist(x, "manhattan"), dist(y, "manhattan"), k = sizes)))
    expect_identical(plain(rank_error(x, y, k = sizes, metric = "cosine")),
                     plain(rank_error(cosine_matrix(x), cosine_matrix(y), k = sizes, metric = "precomputed")))
    expect_identical(plain(rank_error(x, y, k = sizes, metric = "chebyshev")),
                     plain(rank_error(dist(x, "maximum"), dist(y, "maximum"), k = sizes)))
})

test_that("Chebyshev with missing values is dist's maximum over the shared columns", {
    # dist leaves out the columns missing in either row and, for the
    # maximum, scales nothing: every pair here shares a column.
    x <- no_ties(30, 6, 5)
    y <- no_ties(30, 2, 6)
    x[cbind(c(2, 9, 9, 17, 25), c(1, 3, 4, 6, 2))] <- NA
    plain <- function(s) as.vector(s)
    expect_identical(plain(rank_error(x, y, k = c(2, 7), metric = "chebyshev", embedding_metric = "euclidean")),
                     plain(rank_error(dist(x, "maximum"), y, k = c(2, 7), embedding_metric = "euclidean")))
})

test_that("each side has its own metric, and a dist object is always precomputed", {
    x <- no_ties(30, 5, 3)
    y <- no_ties(30, 2, 4)
    plain <- function(s) as.vector(s)
    mixed <- plain(rank_error(x, y, k = 4, metric = "cosine", embedding_metric = "euclidean"))
    expect_identical(plain(rank_error(cosine_matrix(x), y, k = 4, metric = "precomputed",
                                      embedding_metric = "euclidean")), mixed)
    expect_identical(plain(rank_error(x, dist(y), k = 4, metric = "cosine")), mixed)
    expect_false(identical(plain(rank_error(x, y, k = 4, metric = "cosine")), mixed))
})

test_that("a square matrix is read by rows, with its diagonal as given", {
    # Item 1 sees item 2 nearer than itself: its neighbour at rank 2 is
    # itself, while the embedding keeps every item nearest to itself.
    d <- rbind(c(3, 0.5, 9), c(2, 0, 8), c(5, 1, 4))
    y <- matrix(c(0, 1, 3), ncol = 1)
    s <- rank_error(d, y, k = 1, metric = "precomputed", embedding_metric = "euclidean")
    # Item 1: reference ranks (2, 1, 3), embedding (1, 2, 3): both items at
    # rank 2 in either move by 1. Item 2: (2, 1, 3) and (2, 1, 3): kept.
    # Item 3: (3, 1, 2) and (3, 2, 1): items 2 and 3 hold rank 2, moves 1 and 1.
    expect_equal(as.vector(s), c(1, 0, 1))
    expect_false(identical(as.vector(s), as.vector(rank_error(t(d), y, k = 1, metric = "precomputed",
                                                              embedding_metric = "euclidean"))))
})

test_that("what was used is recorded: precomputed, with a dist's method", {
    x <- no_ties(12, 3, 5)
    y <- no_ties(12, 2, 6)
    cases <- list(
        list(quote(rank_error(dist(x, "manhattan"), y, k = 2)), "precomputed", "manhattan", "euclidean", NULL,
             "precomputed (manhattan) / euclidean dissimilarities"),
        list(quote(rank_error(x, dist(y), k = 2, metric = "cosine")), "cosine", NULL, "precomputed", "euclidean",
             "cosine / precomputed (euclidean) dissimilarities"),
        list(quote(rank_error(as.matrix(dist(x)), y, k = 2, metric = "precomputed", embedding_metric = "euclidean")),
             "precomputed", NULL, "euclidean", NULL, "precomputed / euclidean dissimilarities"),
        list(quote(rank_error(x, y, k = 2, metric = "manhattan")), "manhattan", NULL, "manhattan", NULL,
             "manhattan dissimilarity"))
    for (c in cases) {
        s <- eval(c[[1]])
        what <- deparse(c[[1]])
        expect_identical(attr(s, "metric"), c[[2]], label = what)
        expect_identical(attr(s, "metric_method"), c[[3]], label = what)
        expect_identical(attr(s, "embedding_metric"), c[[4]], label = what)
        expect_identical(attr(s, "embedding_metric_method"), c[[5]], label = what)
        expect_true(grepl(c[[6]], capture.output(print(s))[[1]], fixed = TRUE), label = what)
    }
    q <- quality(dist(x), y, k = 2)
    expect_identical(c(q$metric, q$metric_method, q$embedding_metric), c("precomputed", "euclidean", "euclidean"))
    expect_true(grepl("precomputed (euclidean) metric", capture.output(print(q))[[1]], fixed = TRUE))
})

test_that("a dist object's labels name the result's rows", {
    x <- no_ties(12, 3, 5)
    rownames(x) <- paste0("item", 1:12)
    s <- rank_error(dist(x), `rownames<-`(no_ties(12, 2, 6), rownames(x)), k = 2)
    expect_identical(rownames(s), rownames(x))
})

test_that("matrices of dissimilarities are refused with a clear message", {
    x <- no_ties(6, 3, 7)
    y <- no_ties(6, 2, 8)
    d <- dist(x)
    d_na <- d
    d_na[2] <- NA
    rejections <- list(
        list(quote(rank_error(x, y, metric = "precomputed", embedding_metric = "euclidean")),
             "`x` is precomputed: it must be a square matrix of dissimilarities .* not 6 x 3"),
        list(quote(rank_error(d_na, y)), "`x` has NA between items 1 and 3: a matrix of dissimilarities needs"),
        list(quote(rank_error(replace(d, 14, NaN), y)), "`x` has NaN between items 4 and 6"),
        list(quote(rank_error(x, replace(as.matrix(dist(y)), 8, Inf), embedding_metric = "precomputed")),
             "`y` has Inf at row 2, column 2"),
        list(quote(rank_error(replace(as.matrix(d), c(9, 20), c(-Inf, -1e20)), y, metric = "precomputed",
                              embedding_metric = "euclidean")),
             "`x` has -1e20 \\(the code of a missing coordinate\\) at row 2, column 4"),  # by rows: before row 3
        list(quote(rank_error(d, dist(y[-1, ]))), "`x` has 6 items and `y` has 5"),
        list(quote(rank_error(x, y, embedding_metric = "hamming")),
             "unknown embedding_metric \"hamming\""))
    for (r in rejections) expect_error(eval(r[[1]]), r[[2]])
})

test_that("the shared cases of these inputs give the C++ build's bits", {
    dir <- cases_dir()
    cases <- utils::read.csv(file.path(dir, "metric_cases.csv"), colClasses = "character")
    expect_gt(nrow(cases), 0)
    for (i in seq_len(nrow(cases))) {
        case <- cases[i, ]
        x <- read_case_matrix(dir, paste0(case$name, ".x.csv"))
        y <- read_case_matrix(dir, paste0(case$name, ".y.csv"))
        got <- rank_error(x, y, fractions = as.numeric(strsplit(case$fractions, " ", fixed = TRUE)[[1]]),
                          metric = case$metric, embedding_metric = case$embedding_metric,
                          neighbours = c("near", "far", "both")[[as.integer(case$nbhd)]])
        file <- file.path(dir, paste0(case$name, ".expected.bin"))
        expected <- readBin(file, what = "double", n = file.size(file) / 8, size = 8, endian = "little")
        expect_true(identical(as.vector(unclass(got)), expected, num.eq = FALSE),
                    label = sprintf("case %s: R result bit-identical to %s.expected.bin", case$name, case$name))
    }
})
