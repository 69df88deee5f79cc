# The mean relative rank errors, the figures of the curves and the tie
# counts against their definitions on data without ties (the places are
# the ranks of the distances), K_max, Q_local, Q_global and mean R_NX
# against dimRed's formulas over a co-ranking matrix.

places <- function(data) {
    d <- as.matrix(dist(data))
    n <- nrow(d)
    r <- matrix(0L, n, n)
    for (i in seq_len(n)) {
        others <- setdiff(order(d[i, ]), i)
        r[i, others] <- seq_len(n - 1L)
    }
    r
}

test_that("MRRE and the figures match their definitions and dimRed's formulas", {
    for (n in c(3L, 5L, 24L, 50L)) {
        set.seed(n)
        x <- matrix(rnorm(n * 4), n)
        y <- cbind(x[, 1] + 0.3 * rnorm(n), rnorm(n))
        q <- quality(x, y, n_jobs = 2)
        rx <- places(x)
        ry <- places(y)
        off <- row(rx) != col(rx)
        diff <- abs(rx - ry)
        h <- n * cumsum(abs(n - 2 * seq_len(n - 2) + 1) / seq_len(n - 2))
        want_false <- vapply(seq_len(n - 2), function(k) sum((diff / rx)[off & ry <= k]), 0) / h
        want_lost <- vapply(seq_len(n - 2), function(k) sum((diff / ry)[off & rx <= k]), 0) / h
        expect_equal(q$curves$mrre_false, want_false, tolerance = 1e-12)
        expect_equal(q$curves$mrre_lost, want_lost, tolerance = 1e-12)

        # dimRed: Q_NX from the co-ranking matrix, K = 1 .. n - 1
        co <- matrix(0, n - 1, n - 1)
        for (p in which(off)) co[rx[p], ry[p]] <- co[rx[p], ry[p]] + 1
        ks <- seq_len(n - 1)
        qnx <- vapply(ks, function(k) sum(co[1:k, 1:k]), 0) / ks / n
        lcmc <- qnx - ks / (n - 1)
        k_max <- which.max(lcmc)
        rnx <- ((n - 1) * qnx[-(n - 1)] - ks[-(n - 1)]) / (n - 1 - ks[-(n - 1)])
        expect_equal(names(q$scalars), c("auc", "mean_r_nx", "k_max", "q_local", "q_global"))
        expect_identical(q$scalars[["auc"]], q$auc)
        expect_identical(q$scalars[["k_max"]], as.double(k_max))
        expect_equal(q$scalars[["q_local"]], mean(qnx[1:k_max]), tolerance = 1e-12)
        expect_equal(q$scalars[["q_global"]], mean(qnx[(k_max + 1):(n - 1)]), tolerance = 1e-12)
        expect_equal(q$scalars[["mean_r_nx"]], mean(rnx), tolerance = 1e-12)
    }
})

test_that("ties at a neighbourhood's edge are counted, flagged and warned of", {
    # Points on a line at 0, 1, 2, 3, 5: the items at 1 and 2 tie at k = 1,
    # the one at 3 at k = 2, none at k = 3.
    line <- matrix(c(0, 1, 2, 3, 5), ncol = 1)
    said <- character()
    q <- withCallingHandlers(quality(line, line, k = 1:3),
                             warning = function(w) {
                                 said <<- c(said, conditionMessage(w))
                                 invokeRestart("muffleWarning")
                             })
    expect_setequal(said, c("2 items have tied neighbours at k = 1: their values depend on the order of the rows",
                            "1 item has tied neighbours at k = 2: its values depend on the order of the rows"))
    expect_identical(q$tied, c("k=1" = 2L, "k=2" = 1L, "k=3" = 0L))
    expect_identical(unname(q$per_item$tied[, "k=1"]), c(0, 1, 1, 0, 0))
    set.seed(3)
    x <- matrix(rnorm(120), 40)
    expect_silent(clean <- quality(x, x[, 1:2], k = c(1, 10)))
    expect_identical(clean$tied, c("k=1" = 0L, "k=10" = 0L))
    expect_true(all(is.nan(quality(x, x[, 1:2], max_k = 5)$scalars)))
})
