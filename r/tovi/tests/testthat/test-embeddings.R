# Several embeddings against one reference (a list): every result is, to
# the bit, its own single call's, whatever the embeddings' kinds; one bad
# embedding refuses the call, naming it.

several <- function() {
    set.seed(11)
    x <- matrix(rnorm(120 * 8), 120, dimnames = list(paste0("cell", 1:120), NULL))
    named <- function(m) `rownames<-`(m, rownames(x))
    missing <- named(matrix(rnorm(120 * 2), 120))
    missing[cbind(c(3, 50), c(1, 2))] <- NA  # calls for the missing-value mode
    list(x = x, y = list(flat = x[, 1:2], tied = named(round(matrix(rnorm(120), 120), 1)), missing = missing,
                         matrix = dist(named(matrix(rnorm(240), 120))), same = x))
}

test_that("rank_error of each embedding is its own call's, for every item or a list", {
    s <- several()
    for (items in list(NULL, c(7, 1, 120))) {
        many <- rank_error(s$x, s$y, k = c(3, 10), neighbours = "both", n_jobs = 2, items = items)
        expect_named(many, names(s$y))
        for (e in names(s$y))
            expect_identical(many[[e]], rank_error(s$x, s$y[[e]], k = c(3, 10), neighbours = "both", items = items))
    }
    unnamed <- rank_error(s$x, unname(s$y), k = 4)
    expect_null(names(unnamed))
    expect_identical(unnamed[[2]], rank_error(s$x, s$y$tied, k = 4))
})

test_that("quality of each embedding is its own call's, with labels and for listed items", {
    s <- several()
    labels <- rep(c("a", "b", NA, "c"), 30)
    many <- suppressWarnings(quality(s$x, s$y, k = c(5, 30), labels = labels, n_jobs = 3))
    for (e in names(s$y))
        expect_identical(many[[e]], suppressWarnings(quality(s$x, s$y[[e]], k = c(5, 30), labels = labels)))
    listed <- suppressWarnings(quality(s$x, s$y, k = 5, items = c("cell9", "cell2")))
    for (e in names(s$y))
        expect_identical(listed[[e]], suppressWarnings(quality(s$x, s$y[[e]], k = 5, items = c("cell9", "cell2"))))
})

test_that("one bad embedding refuses the call, naming it", {
    s <- several()
    expect_error(rank_error(s$x, list(a = s$y$flat, b = s$y$flat[-1, ])), "embedding `b`: `x` has 120 rows")
    expect_error(quality(s$x, list(s$y$flat, matrix(Inf, 120, 2))), "embedding `2`:")
    expect_error(rank_error(s$x, list()), "empty list")
    expect_error(quality(s$x, list(a = s$y$flat, a = s$y$tied)), "each once")
})

test_that("a sample is drawn for each embedding of a list", {
    s <- several()
    ys <- s$y[c("flat", "missing")]
    many <- quality(s$x, ys, sample = 40, seed = 3)
    for (e in names(ys)) expect_identical(many[[e]], quality(s$x, ys[[e]], sample = 40, seed = 3))
})
