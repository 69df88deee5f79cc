# NA, NaN and the core's own code -1e20 all mark a missing coordinate.

with_holes <- function(m, value) {
    m[cbind(c(1, 4, 4, 9), c(2, 1, 3, 2))] <- value
    m
}

test_that("NA, NaN and -1e20 give the same bits, for every metric that takes them", {
    x <- grid_points(12, 3)
    y <- grid_points(12, 3, step = 0.5)
    for (metric in c("euclidean", "correlation")) {
        by_code <- rank_error(with_holes(x, -1e20), y, k = c(2, 5), metric = metric)
        expect_identical(rank_error(with_holes(x, NA), y, k = c(2, 5), metric = metric), by_code)
        expect_identical(rank_error(with_holes(x, NaN), y, k = c(2, 5), metric = metric), by_code)
    }
})

test_that("a missing coordinate is left out, not used as a number", {
    # Item 1 lacks its first coordinate; over the second alone its nearest
    # neighbour is item 4, as in y. Taken as a number, -1e20 would put item
    # 1 equally far from everything, and the first item in order (item 2)
    # would become its nearest.
    x <- cbind(c(NA, 0, 10, 20, 30), c(5, 0, 0, 5, 0))
    y <- cbind(c(0, 10, 20, 0.5, 30))
    s <- rank_error(x, y, k = 1)
    expect_identical(unname(s[1, 1]), 0)
})

test_that("missing values in y alone also switch the core to missing-value measures", {
    # The score is symmetric in the two representations, so the order of
    # the arguments must not matter when only one of them has holes.
    x <- grid_points(12, 3)
    y <- with_holes(grid_points(12, 3, step = 0.5), NA)
    for (metric in c("euclidean", "correlation")) {
        expect_identical(as.vector(rank_error(x, y, k = 4, metric = metric)),
                         as.vector(rank_error(y, x, k = 4, metric = metric)))
    }
})

test_that("NA in a data frame counts as in the matrix", {
    x <- with_holes(grid_points(12, 3), NA)
    y <- grid_points(12, 2)
    expect_identical(as.vector(rank_error(as.data.frame(x), y, k = 3)),
                     as.vector(rank_error(x, y, k = 3)))
})
