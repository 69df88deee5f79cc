# quality(x, y, sample = m, seed = s): every item gives the whole call and
# standard errors 0; the estimates are sample means of the items' terms;
# the seed's draw; the refusals.

sample_data <- function(n, seed = 1) {
    set.seed(seed)
    x <- matrix(stats::rnorm(n * 5), n)
    list(x = x, y = x[, 1:2] + 0.7 * matrix(stats::rnorm(n * 2), n))
}

test_that("a sample of every item gives the whole call and no error", {
    d <- sample_data(60)
    full <- quality(d$x, d$y, k = c(4, 20))
    s <- quality(d$x, d$y, k = c(4, 20), sample = 60, seed = 3, n_jobs = 2)
    expect_identical(s$curves, full$curves)
    expect_identical(s$scalars, full$scalars)
    expect_identical(s$auc, full$auc)
    expect_true(all(as.matrix(s$curves_se[, -1]) == 0))
    expect_identical(unname(s$scalars_se), rep(0, 5))
    expect_identical(s$per_item, full$per_item)
    expect_identical(s$sample, 1:60)
    expect_output(print(s), "estimated from a sample of 60 items")
})

test_that("the estimates are sample means of the items' terms", {
    n <- 150
    m <- 25
    d <- sample_data(n, 2)
    full <- quality(d$x, d$y, k = c(3, 40))
    s <- quality(d$x, d$y, k = c(3, 40), sample = m, seed = 8)
    for (measure in c("trustworthiness", "continuity", "q_nx")) {
        rows <- full$per_item[[measure]][s$sample, , drop = FALSE]
        expect_identical(s$per_item[[measure]], rows)
        for (q in 1:2) {
            k <- c(3, 40)[[q]]
            expect_equal(s$curves[[measure]][[k]], mean(rows[, q]), tolerance = 1e-12)
            expect_equal(s$curves_se[[measure]][[k]], sqrt((1 - m / n) * stats::var(rows[, q]) / m), tolerance = 1e-9)
        }
    }
})

test_that("a seed draws the same items as the other hosts, by name where there are names", {
    d <- sample_data(50, 3)
    rownames(d$x) <- rownames(d$y) <- sprintf("cell%d", 1:50)
    a <- quality(d$x, d$y, sample = 7, seed = 11)
    b <- quality(unname(d$x), unname(d$y), sample = 7, seed = 11)
    expect_identical(a$sample, sprintf("cell%d", b$sample))
    expect_false(identical(b$sample, quality(d$x, d$y, sample = 7, seed = 12)$sample))
    expect_identical(a$curves_se, b$curves_se)
})

test_that("what a sample cannot take is refused with one message", {
    d <- sample_data(20)
    expect_error(quality(d$x, d$y, sample = 1), "`sample = 1`: a sample of 1 items is too small", fixed = TRUE)
    expect_error(quality(d$x, d$y, sample = 21), "a sample of 21 items is more than the 20 items", fixed = TRUE)
    expect_error(quality(d$x, d$y, sample = 2.5), "`sample` must be one whole number")
    expect_error(quality(d$x, d$y, sample = 5, seed = -1), "`seed` must be one whole number")
    expect_error(quality(d$x, d$y, sample = 5, items = 1:3), "give `items` or `sample`, not both")
    expect_error(quality(d$x, d$y, sample = 5, labels = rep(1:2, 10)), "without `sample`")
})
