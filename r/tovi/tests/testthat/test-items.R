# rank_error(items =): the rows of the full result for the chosen items, by
# position, row name or logical mask, on any number of threads; progress.
# (Interrupts: test-interrupt.R.)

tied_pair <- function() {
    x <- grid_points(30, 3) %% 3
    x[seq(2L, 30L, by = 4L), ] <- x[seq(1L, 29L, by = 4L), ]  # duplicate items
    y <- grid_points(30, 2) %% 4
    rownames(x) <- rownames(y) <- paste0("r", 1:30)
    list(x = x, y = y)
}

test_that("listed items get the full result's rows, named, for any threads", {
    p <- tied_pair()
    full <- rank_error(p$x, p$y, k = c(2, 9), neighbours = "both")
    cases <- list(
        list(items = c(30, 1, 17), rows = c(30, 1, 17)),
        list(items = c("r5", "r29", "r2"), rows = c(5, 29, 2)),
        list(items = 30:1, rows = 30:1),
        list(items = 12, rows = 12),
        list(items = 1:30 %% 4 == 1, rows = seq(1, 30, by = 4)))
    for (case in cases) {
        for (jobs in c(1L, 3L)) {
            got <- rank_error(p$x, p$y, k = c(2, 9), neighbours = "both", items = case$items, n_jobs = jobs)
            expect_true(identical(unclass(got)[, , drop = FALSE] + 0, unclass(full)[case$rows, , drop = FALSE] + 0,
                                  num.eq = FALSE),
                        label = sprintf("items %s on %d threads", paste(case$items, collapse = " "), jobs))
            expect_identical(rownames(got), rownames(p$x)[case$rows])
        }
    }
})

test_that("bad item lists are refused before the call", {
    p <- tied_pair()
    unnamed <- unname(p$x)
    cases <- list(
        list(x = p$x, items = c(3, 3), message = "item 3 is listed more than once"),
        list(x = p$x, items = c("r3", "r3"), message = "item r3 is listed more than once"),
        list(x = p$x, items = c(0, 2), message = "whole numbers from 1 to 30"),
        list(x = p$x, items = 31, message = "whole numbers from 1 to 30"),
        list(x = p$x, items = 1.5, message = "whole numbers from 1 to 30"),
        list(x = p$x, items = "nowhere", message = "\"nowhere\" is not a row name"),
        list(x = unnamed, items = "r1", message = "`x` has no row names"),
        list(x = p$x, items = TRUE, message = "logical mask of 1 values, but there are 30 items"),
        list(x = p$x, items = c(NA, rep(TRUE, 29)), message = "logical mask with NA"),
        list(x = p$x, items = list(1, 2), message = "positions \\(whole numbers\\), row names or a logical mask"))
    for (case in cases)
        expect_error(rank_error(case$x, if (is.null(rownames(case$x))) unname(p$y) else p$y, k = 2,
                                items = case$items), case$message)
    expect_error(rank_error(p$x, p$y, k = 2, progress = NA), "`progress` must be TRUE or FALSE")
})

test_that("progress draws a bar to the end and changes nothing", {
    p <- tied_pair()
    plain <- rank_error(p$x, p$y, k = 3)
    drawn <- NULL
    shown <- capture.output(drawn <- rank_error(p$x, p$y, k = 3, progress = TRUE), type = "message")
    expect_identical(drawn, plain)
    expect_match(paste(shown, collapse = "\n"), "100%", fixed = TRUE)
})
