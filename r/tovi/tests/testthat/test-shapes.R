# What goes in (matrices, data frames, integer data) and how the result is
# laid out and named.

test_that("the result is an items x sizes matrix of class tovi_scores with the call's settings", {
    expect_warning(s <- rank_error(grid_points(15, 3), grid_points(15, 2), k = c(2, 6), metric = "corr", neighbours = "b"),
                   "correlation over the 2 coordinates of `y` says little")
    expect_s3_class(s, "tovi_scores")
    expect_true(is.matrix(s))
    expect_identical(dim(s), c(15L, 2L))
    expect_identical(attr(s, "metric"), "correlation")
    expect_identical(attr(s, "neighbours"), "both")
    expect_identical(attr(s, "size_kind"), "k")
})

test_that("row names come from x and only from x", {
    x <- grid_points(8, 3)
    y <- grid_points(8, 2)
    rownames(x) <- letters[1:8]
    # Names on one side only: paired by position, said so, and the result takes x's.
    expect_warning(s <- rank_error(x, y, k = 2), "`x` has row names and `y` has none: their rows are paired by position")
    expect_identical(rownames(s), letters[1:8])
    # (names on both sides must match: see test-host-rules.R)
    expect_null(rownames(rank_error(unname(x), y, k = 2)))

    named <- data.frame(a = x[, 1], b = x[, 2], row.names = paste0("item", 1:8))
    expect_warning(s <- rank_error(named, y, k = 2), "paired by position")
    expect_identical(rownames(s), paste0("item", 1:8))
    # A data frame's automatic row names are not names, as for as.matrix().
    expect_null(rownames(rank_error(as.data.frame(unname(x)), y, k = 2)))
})

test_that("data frames, integer matrices and double matrices give the same bits", {
    x <- grid_points(20, 3, step = 1)
    y <- grid_points(20, 2, step = 1)
    reference <- as.vector(rank_error(x, y, k = 4))
    storage.mode(x) <- "integer"
    expect_identical(as.vector(rank_error(x, y, k = 4)), reference)
    frame <- data.frame(p = x[, 1], q = as.double(x[, 2]), r = x[, 3])
    expect_identical(as.vector(rank_error(frame, as.data.frame(y), k = 4)), reference)
})

test_that("each matrix keeps its own columns: x and y with different widths", {
    # Were the widths mixed up, the 1-column y would be read as 4 columns.
    x <- grid_points(10, 4)
    y <- x[, 1, drop = FALSE]
    s <- rank_error(x, y, k = 9, neighbours = "near")
    one_column <- rank_error(y, y, k = 9)
    expect_true(all(one_column == 0))
    expect_false(all(s == 0))
    expect_identical(as.vector(rank_error(y, x, k = 9)), as.vector(s))
})
