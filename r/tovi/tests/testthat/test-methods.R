# print, summary and plot.

scores_fixture <- function() {
    x <- grid_points(25, 4)
    y <- grid_points(25, 2, step = 0.5)
    rownames(x) <- rownames(y) <- sprintf("p%02d", 1:25)
    rank_error(x, y, k = c(3, 8, 15))
}

test_that("print shows the settings and the scores, and returns its argument", {
    s <- scores_fixture()
    out <- capture.output(returned <- print(s))
    expect_identical(returned, s)
    expect_identical(out[1], "tovi rank error: 25 items, euclidean dissimilarity, near neighbours")
    expect_match(out[2], "k=3 +k=8 +k=15")
    expect_match(out[3], "^p01 ")
    # The settings kept as attributes are not dumped after the matrix.
    expect_false(any(grepl("attr", out)))
})

test_that("summary gives mean, median and NaN count per size, leaving NaN out", {
    s <- scores_fixture()
    s[c(2, 5), 2] <- NaN
    sm <- summary(s)
    expect_identical(rownames(sm), c("k=3", "k=8", "k=15"))
    expect_identical(sm$`NaN`, c(0, 2, 0))
    kept <- unclass(s)[-c(2, 5), 2]
    expect_identical(sm$mean, c(mean(unclass(s)[, 1]), mean(kept), mean(unclass(s)[, 3])))
    expect_identical(sm$median[2], median(kept))

    s[, 3] <- NaN
    sm <- summary(s)
    expect_identical(c(sm$mean[3], sm$median[3], sm$`NaN`[3]), c(NaN, NaN, 25))
    out <- capture.output(print(sm))
    expect_identical(out[1], "tovi rank error: 25 items, euclidean dissimilarity, near neighbours")
    expect_match(out[2], "mean +median +NaN")
})

png_of <- function(draw) {
    file <- tempfile(fileext = ".png")
    grDevices::png(file, width = 640, height = 480)
    on.exit(grDevices::dev.off())
    draw()
    file
}

test_that("plot draws score against size, and an embedding coloured by score", {
    s <- scores_fixture()
    emb <- grid_points(25, 2, step = 0.5)
    frac <- rank_error(grid_points(25, 4), emb, fractions = 0.2, neighbours = "both")
    files <- c(png_of(function() expect_identical(plot(s), s)),
               png_of(function() plot(frac)),
               png_of(function() plot(s, embedding = emb, size = "k=8")),
               png_of(function() plot(s, embedding = as.data.frame(emb), size = 3)))
    # A blank 640 x 480 PNG is a few hundred bytes; a drawn one is kilobytes.
    expect_true(all(file.size(files) > 3000))
    dir <- Sys.getenv("TOVI_PLOT_DIR")
    if (dir != "") file.copy(files, file.path(dir, sprintf("plot%d.png", seq_along(files))), overwrite = TRUE)
})

test_that("plot with an embedding draws the scored items' rows, by name or position", {
    x <- `rownames<-`(grid_points(25, 4), paste0("p", 1:25))
    emb <- `rownames<-`(grid_points(25, 2, step = 0.5), rownames(x))
    cases <- list(
        # the whole embedding after a named subset, its rows by name
        list(rank_error(x, emb, k = 3, items = c("p3", "p20")), emb, emb[c(3, 20), ]),
        # in another order, by name too
        list(rank_error(x, emb, k = 3, items = c("p3", "p20")), emb[25:1, ], emb[c(3, 20), ]),
        # no names: the whole embedding by the scored positions, or the scored rows alone
        list(rank_error(unname(x), unname(emb), k = 3, items = c(5, 2)), unname(emb), unname(emb)[c(5, 2), ]),
        list(rank_error(unname(x), unname(emb), k = 3, items = c(5, 2)), unname(emb)[c(5, 2), ], unname(emb)[c(5, 2), ]),
        list(rank_error(x, emb, k = 3), emb, emb))
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    for (c in cases) {
        s <- c[[1]]
        rows <- tovi:::scored_rows(c[[2]], rownames(s), attr(s, "items"), attr(s, "n_items"), nrow(s))
        expect_identical(unname(rows), unname(c[[3]]))
        expect_identical(plot(s, embedding = c[[2]]), s)
    }
})

test_that("plot with an embedding rejects what it cannot draw", {
    s <- scores_fixture()
    emb <- grid_points(25, 2)
    named <- rank_error(`rownames<-`(grid_points(25, 4), paste0("p", 1:25)), `rownames<-`(emb, paste0("p", 1:25)), k = 3)
    subset <- rank_error(grid_points(25, 4), emb, k = 3, items = c(4, 9))
    rejections <- list(
        list(quote(plot(s, embedding = emb[-1, ])), "`embedding` has 24 rows, but 25 of 25 items were scored"),
        list(quote(plot(named, embedding = `rownames<-`(emb, c(paste0("p", 1:24), "z")))),
             "the scored item \"p25\" is not among the row names of `embedding`"),
        list(quote(plot(subset, embedding = emb[1:10, ])),
             "`embedding` has 10 rows, but 2 of 25 items were scored: give the embedding of all 25 items"),
        list(quote(plot(s, embedding = emb[, 1, drop = FALSE])), "`embedding` needs at least 2 columns"),
        list(quote(plot(s, embedding = emb, size = 4)), "`size` must be a column number from 1 to 3"),
        list(quote(plot(s, embedding = emb, size = "k=9")), "or one of the column names \"k=3\", \"k=8\", \"k=15\""),
        list(quote(plot(s, embedding = letters)), "`embedding` must be a numeric matrix")
    )
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    for (r in rejections) expect_error(eval(r[[1]]), r[[2]], label = deparse(r[[1]]))
})
