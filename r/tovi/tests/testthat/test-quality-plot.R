# The quality plots' content (read from what they return and plan, not from
# pixels), what a random embedding scores, and summary.

# Tie-free coordinates (no neighbourhood's edge is tied), made without a
# random number generator.
plot_fixture <- function() {
    x <- matrix(sin(seq_len(81 * 5) * 1.7), nrow = 81)
    good <- x[, 1:2] + 0.05 * matrix(cos(seq_len(81 * 2) * 2.3), nrow = 81)
    poor <- matrix(cos(seq_len(81 * 2) * 0.61), nrow = 81)
    list(x = x, embeddings = list(good = good, poor = poor),
         results = list(good = quality(x, good, k = c(5, 10)), poor = quality(x, poor, k = c(5, 30))))
}

png_drawn <- function(name, draw) {
    file <- tempfile(fileext = ".png")
    grDevices::png(file, width = 1000, height = 450)
    value <- tryCatch(draw(), finally = grDevices::dev.off())
    # A blank PNG is a few hundred bytes; a drawn one is kilobytes.
    expect_gt(file.size(file), 5000)
    dir <- Sys.getenv("TOVI_PLOT_DIR")
    if (dir != "") file.copy(file, file.path(dir, paste0(name, ".png")), overwrite = TRUE)
    value
}

test_that("the random baseline is the table of exact values every host reads", {
    table <- utils::read.csv(file.path(cases_dir(), "random_quality.csv"))
    for (n in unique(table$n)) {
        rows <- table[table$n == n, ]
        got <- random_curves(n, n - 2L)[rows$K, ]
        # The core's bits are checked against the table's in C++ and Python;
        # R's own reading of decimals may be one unit off.
        for (m in c("trustworthiness", "continuity", "q_nx", "r_nx"))
            expect_equal(got[[m]], rows[[m]], tolerance = 1e-15, label = sprintf("n = %d, %s", n, m))
    }
    expect_error(random_curves(10, 9), "K runs from 1 to n - 2")
})

test_that("the random baseline is what random orders of the rows score", {
    x <- grid_points(20, 4)
    set.seed(4)
    runs <- replicate(400, as.matrix(quality(x, x[sample(20), ])$curves[, -1]), simplify = "array")
    mean <- apply(runs, c(1, 2), mean)
    error <- apply(runs, c(1, 2), stats::sd) / sqrt(dim(runs)[3])
    expected <- as.matrix(random_curves(20, 18)[, -1])
    expect_true(all(abs(mean - expected) <= 5 * error + 1e-12))
})

test_that("the curve panels draw T and C below n/2 beside a random embedding, legends apart", {
    f <- plot_fixture()
    plan <- quality_plot_plan(f$results, c("good", "poor"), NULL)
    expect_identical(plan$rnx_legend, c(sprintf("good (AUC %.3f)", f$results$good$auc),
                                        sprintf("poor (AUC %.3f)", f$results$poor$auc), "random embedding (0)"))
    # One entry per embedding, T and C told apart by the line style alone.
    expect_identical(plan$tc_legend, c("good", "poor", "random embedding", "trustworthiness T", "continuity C"))
    expect_identical(vapply(plan$tc, function(l) max(l$x), integer(1)), rep(40L, 4))
    expect_identical(vapply(plan$tc, `[[`, numeric(1), "lty"), c(1, 2, 1, 2))
    expect_identical(plan$tc[[2]]$y, f$results$good$curves$continuity[1:40])
    expect_identical(plan$random[[1]]$y, random_curves(81, 40)$trustworthiness)
    expect_identical(max(plan$rnx[[1]]$x), 79L)
    expect_identical(max(quality_plot_plan(f$results, c("a", "b"), 70)$tc[[1]]$x), 70L)
    expect_error(quality_plot_plan(f$results, c("a", "b"), 2.5), "`max_k` must be one whole number")
    small <- quality(f$x[1:30, ], f$x[1:30, 1:2])
    sizes <- quality_plot_plan(list(small, f$results$good), c("30", "81"), NULL)
    expect_identical(sizes$tc_legend[3:4], c("random embedding, n=30", "random embedding, n=81"))
    expect_identical(vapply(sizes$random, function(l) length(l$x), integer(1)), c(14L, 40L))
    png_drawn("quality_curves", function() expect_identical(plot(f$results$good, f$results$poor,
                                                                 names = c("good", "poor")), f$results$good))
})

test_that("a map shares one colour scale only for one measure at one k, and shows items without a value", {
    f <- plot_fixture()
    drawn <- png_drawn("quality_map_shared", function()
        quality_map(f$embeddings, f$results, measure = "continuity", k = 5))
    expect_true(drawn$shared)
    expect_identical(drawn$sizes, c("k=5", "k=5"))
    expect_equal(drawn$zlim, range(c(f$results$good$per_item$continuity[, 1], f$results$poor$per_item$continuity[, 1])))

    # The second sizes are k = 10 and k = 30: a scale and a key each.
    holed <- f$results
    holed$good$per_item$trustworthiness[c(1, 8, 41), ] <- NaN
    drawn <- png_drawn("quality_map_own", function() quality_map(f$embeddings, holed, size = 2L))
    expect_false(drawn$shared)
    expect_identical(drawn$sizes, c("k=10", "k=30"))
    expect_equal(drawn$zlim, list(range(holed$good$per_item$trustworthiness[-c(1, 8, 41), 2]),
                                  range(holed$poor$per_item$trustworthiness[, 2])))
    expect_identical(which(drawn$colours[[1]] == missing_colour), c(1L, 8L, 41L))
    expect_false(any(drawn$colours[[2]] == missing_colour))
    expect_identical(png_drawn("quality_map_named", function() quality_map(f$embeddings[1], f$results[1], size = "k=10"))$sizes, "k=10")
    expect_false(quality_map(f$embeddings, f$results, k = 5, same_scale = FALSE)$shared)
    expect_error(quality_map(f$embeddings, f$results, size = 2L, same_scale = TRUE),
                 "one colour scale compares one measure at one k, but the panels show trustworthiness good at k=10, poor at k=30")
    expect_error(quality_map(f$embeddings, f$results, k = 30), "good: no trustworthiness at k=30")
    expect_error(quality_map(f$embeddings, f$results, measure = "hit"), "unknown measure")
})

test_that("the rank error map shows items without a score in grey with a key", {
    f <- plot_fixture()
    s <- rank_error(f$x, f$embeddings$good, k = c(3, 10))
    s[c(2, 9), 2] <- NaN
    drawn <- png_drawn("rank_error_map", function() plot_embedding(s, f$embeddings$good, 2L, NULL))
    expect_identical(which(drawn$colours == missing_colour), c(2L, 9L))
    expect_equal(drawn$zlim, range(unclass(s)[-c(2, 9), 2]))
})

test_that("summary gives T, C and R_NX at the sizes and the scalars, as Python's", {
    f <- plot_fixture()
    q <- f$results$good
    s <- summary(q)
    expect_identical(s$at$K, c(5L, 10L))
    expect_identical(s$at$r_nx, q$curves$r_nx[c(5, 10)])
    expected <- if (is.null(q$scalars)) c(auc = q$auc) else unlist(q$scalars)
    expect_identical(s$scalars, expected)
    expect_output(print(s), sprintf("AUC of R_NX over log K: %s", format(round(q$auc, 4))))
    expect_length(summary(quality(f$x, f$embeddings$good, max_k = 20))$scalars, 0L)
    labelled <- quality(f$x, f$embeddings$good, k = 5, labels = rep(c("a", "b", "c"), 27))
    expect_identical(summary(labelled)$at$neighbourhood_hit, labelled$curves$neighbourhood_hit[5])
    expect_identical(summary(q, k = 7)$at$K, 7L)
    for (k in list(0, 80, 2.5, c(5, NA)))
        expect_error(summary(q, k = k), "the curves run from K = 1 to 79")
    expect_output(print(q), "per item at k = 5, 10")
})
