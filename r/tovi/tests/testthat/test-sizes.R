# Sizes: counts k become fractions by the rule every host shares; fractions
# are passed unchanged.

# The double just below f > 0.
next_down <- function(f) {
    e <- floor(log2(f))
    if (2^e > f) e <- e - 1
    if (2^(e + 1) <= f) e <- e + 1
    f - if (f == 2^e) 2^(e - 53) else 2^(e - 52)
}

test_that("a count k becomes the smallest fraction from k / n up with n * f >= k", {
    for (n in c(2:120, 999, 1000, 4097, 65537)) {
        k <- unique(c(1:min(n - 1, 120), n - 1))
        f <- tovi:::count_fractions(n, k)
        # The core's t is trunc(n * f): exactly k, every time.
        expect_identical(trunc(n * f), as.double(k), label = sprintf("trunc(n * f) for n = %d", n))
        moved <- f != k / n
        expect_true(all(f >= k / n))
        expect_true(all(n * vapply(f[moved], next_down, 0) < k[moved]),
                    label = sprintf("no smaller fraction works for n = %d", n))
    }
})

test_that("k = 29 of 100 is not the fraction 0.29, which gives 28", {
    # 100 * 0.29 is just below 29, so the fraction has to be nudged up.
    f <- tovi:::count_fractions(100, 29)
    expect_gt(f, 0.29)
    x <- grid_points(100, 3)
    y <- grid_points(100, 2, step = 0.5)
    by_count <- rank_error(x, y, k = c(28, 29))
    expect_identical(unname(by_count[, 1]), unname(rank_error(x, y, fractions = 0.29)[, 1]))
    expect_identical(unname(by_count[, 2]), unname(rank_error(x, y, fractions = f)[, 1]))
    expect_false(identical(by_count[, 1], by_count[, 2]))
})

test_that("the default size is k = 10, or n - 1 for fewer than 11 items", {
    cases <- list(list(n = 30, label = "k=10"), list(n = 11, label = "k=10"),
                  list(n = 10, label = "k=9"), list(n = 2, label = "k=1"))
    for (case in cases) {
        s <- rank_error(grid_points(case$n, 2), grid_points(case$n, 1))
        expect_identical(colnames(s), case$label)
        expect_identical(attr(s, "sizes"), as.integer(sub("k=", "", case$label)))
    }
})

test_that("several sizes give one column each, in the order given", {
    x <- grid_points(40, 4)
    y <- grid_points(40, 2, step = 0.5)
    both <- rank_error(x, y, k = c(12, 3))
    expect_identical(colnames(both), c("k=12", "k=3"))
    expect_identical(unname(both[, 2]), unname(rank_error(x, y, k = 3)[, 1]))
    expect_identical(colnames(rank_error(x, y, fractions = c(0.05, 0.25))), c("f=0.05", "f=0.25"))
})
