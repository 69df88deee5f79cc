# shepard() against R's own dist() and cor(), on coordinates, matrices and
# dist objects, with ties, few items and NaN; the same bits for any
# n_jobs; the sample of pairs by seed; the table every host shares; plot.

stress_of <- function(dx, dy) {
    alpha <- sum(dx * dy) / sum(dy^2)
    c(normalized_stress = sum((dx - dy)^2) / sum(dx^2),
      scale_normalized_stress = sum((dx - alpha * dy)^2) / sum(dx^2),
      scale = alpha,
      pearson_r = suppressWarnings(cor(dx, dy)),
      spearman_rho = suppressWarnings(cor(dx, dy, method = "spearman")))
}

expect_figures <- function(s, dx, dy) {
    want <- stress_of(as.vector(dx), as.vector(dy))
    got <- unlist(s[names(want)])
    expect_equal(got, want, tolerance = 1e-12)
    expect_equal(s$pairs, length(dx))
}

test_that("shepard equals dist() and cor() on coordinates, matrices and dist objects", {
    x <- grid_points(40, 4)
    y <- grid_points(40, 2, step = 0.5) + x[, 1:2]
    expect_figures(shepard(x, y), dist(x), dist(y))
    expect_figures(shepard(x, y, metric = "manhattan"), dist(x, "manhattan"), dist(y, "manhattan"))
    expect_figures(shepard(x, y, metric = "chebyshev"), dist(x, "maximum"), dist(y, "maximum"))
    expect_figures(shepard(dist(x), y, metric = "precomputed", embedding_metric = "euclidean"), dist(x), dist(y))
    expect_figures(shepard(as.matrix(dist(x)), dist(y), metric = "precomputed"), dist(x), dist(y))
    expect_figures(shepard(as.data.frame(x), y), dist(x), dist(y))
})

test_that("ties, two and three items", {
    x <- matrix(c(0, 1, 1, 2, 0, 2, 1, 0, 1, 1, 2, 2), ncol = 2)
    y <- matrix(c(0, 0, 1, 1, 2, 2), ncol = 1)
    expect_figures(shepard(x, y, metric = "manhattan"), dist(x, "manhattan"), dist(y, "manhattan"))
    three <- shepard(matrix(c(0, 1, 3)), matrix(c(0, 2, 6)))
    expect_equal(unlist(three[c("normalized_stress", "scale_normalized_stress", "scale", "spearman_rho")]),
                 c(normalized_stress = 1, scale_normalized_stress = 0, scale = 0.5, spearman_rho = 1))
    two <- shepard(matrix(c(0, 1)), matrix(c(0, 3)))
    expect_equal(two$normalized_stress, 4)
    expect_true(is.nan(two$pearson_r) || is.na(two$pearson_r))
    expect_error(shepard(matrix(0), matrix(0)))
})

test_that("pairs with dissimilarities not finite are left out, with a warning; such matrices are refused", {
    x <- grid_points(12, 3)
    far <- x
    far[1, 1] <- 1e200
    far[-1, 1] <- ifelse(far[-1, 1] > 0, -1e200, far[-1, 1])
    dx <- as.vector(dist(far))
    left <- sum(!is.finite(dx))
    expect_gt(left, 0)
    y <- grid_points(12, 2, step = 0.25)
    expect_warning(s <- shepard(far, y), sprintf("%d of 66 pairs", left))
    expect_equal(s$left_out, left)
    expect_equal(s$pairs, 66 - left)
    d <- as.matrix(dist(x))
    d[2, 5] <- d[5, 2] <- NaN
    expect_error(shepard(d, y, metric = "precomputed", embedding_metric = "euclidean"))
})

test_that("the figures are the same to the bit for any n_jobs, and the sample is the seed's", {
    x <- grid_points(90, 5)
    y <- grid_points(90, 2, step = 0.125)
    one <- shepard(x, y, max_pairs = 1000, seed = 3, n_jobs = 1)
    for (jobs in c(2L, 7L)) expect_identical(shepard(x, y, max_pairs = 1000, seed = 3, n_jobs = jobs), one)
    expect_true(one$spearman_sampled)
    expect_lt(abs(one$spearman_pairs - 1000), 150)
    other <- shepard(x, y, max_pairs = 1000, seed = 4)
    expect_false(identical(other$spearman_rho, one$spearman_rho))
    expect_identical(other$pearson_r, one$pearson_r)
    expect_true(is.na(shepard(x, y, max_pairs = 0)$spearman_rho))
})

test_that("the histogram counts every pair", {
    x <- grid_points(30, 3)
    y <- grid_points(30, 2, step = 0.5)
    s <- shepard(x, y, bins = 6)
    expect_equal(dim(s$histogram), c(6L, 6L))
    expect_equal(sum(s$histogram), s$pairs)
    expect_equal(range(s$x_edges), range(dist(x)))
    expect_equal(range(s$y_edges), range(dist(y)))
})

test_that("bad arguments are refused", {
    x <- grid_points(10, 2)
    for (bad in list(list(max_pairs = -1), list(max_pairs = 2^31), list(max_pairs = 1.5), list(seed = -1),
                     list(bins = 2000), list(n_jobs = 0), list(metric = "nope"), list(align = NA)))
        expect_error(do.call(shepard, c(list(x, x), bad)))
})

test_that("the table every host shares gives the same bits", {
    dir <- cases_dir()
    rows <- utils::read.csv(file.path(dir, "shepard.csv"), colClasses = "character")
    for (i in seq_len(nrow(rows))) {
        r <- rows[i, ]
        x <- read_case_matrix(dir, paste0(r$case, ".x.csv"))
        y <- read_case_matrix(dir, paste0(r$case, ".y.csv"))
        s <- suppressWarnings(shepard(x, y, metric = r$metric, max_pairs = as.numeric(r$max_pairs),
                                      seed = as.numeric(r$seed)))
        for (name in c("normalized_stress", "scale_normalized_stress", "scale", "pearson_r", "spearman_rho"))
            expect_identical(s[[name]], as.numeric(r[[name]]), info = paste(r$case, r$metric, name))
        expect_identical(c(s$pairs, s$left_out, s$spearman_pairs),
                         as.numeric(c(r$pairs, r$left_out, r$spearman_pairs)), info = r$case)
    }
})

test_that("print and plot show the figures and the diagram", {
    x <- grid_points(50, 4)
    s <- shepard(x, x[, 1:2])
    expect_output(print(s), "normalized_stress")
    file <- tempfile(fileext = ".png")
    grDevices::png(file, width = 640, height = 480)
    expect_identical(plot(s), s)
    grDevices::dev.off()
    expect_gt(file.size(file), 1000)
    expect_error(plot(shepard(x, x[, 1:2], bins = 0)), "bins = 0")
})
