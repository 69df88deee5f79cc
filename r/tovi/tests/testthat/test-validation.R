# Every rejection, raised before the core is called, with a message that
# names what is wrong.

test_that("invalid input stops with a clear message", {
    x <- grid_points(6, 3)
    y <- grid_points(6, 2)
    rejections <- list(
        list(quote(rank_error(x, data.frame(a = 1:6, b = letters[1:6]))), "`y` has non-numeric columns \\(\"b\"\\)"),
        list(quote(rank_error(data.frame(a = factor(1:6)), y)), "`x` has non-numeric columns \\(\"a\"\\)"),
        list(quote(rank_error(x == 0, y)), "`x` is a logical matrix: it must be numeric"),
        list(quote(rank_error(matrix(letters[1:6]), y)), "`x` is a character matrix"),
        list(quote(rank_error(as.vector(x), y)), "`x` must be a numeric matrix or a data frame of numeric columns, not numeric"),
        list(quote(rank_error(x, list(1, 2))), "`y` must be a numeric matrix or a data frame"),
        list(quote(rank_error(x, y[-1, ])), "`x` has 6 rows and `y` has 5"),
        list(quote(rank_error(x[1, , drop = FALSE], y[1, , drop = FALSE])), "at least 2 items"),
        list(quote(rank_error(x[0, ], y[0, ])), "at least 2 items"),
        list(quote(rank_error(x[, 0], y)), "`x` has no columns"),
        list(quote(rank_error(x, data.frame(row.names = 1:6))), "`y` has no columns"),
        list(quote(rank_error(x, y, k = 0)), "`k` must hold whole numbers from 1 to 5"),
        list(quote(rank_error(x, y, k = 6)), "`k` must hold whole numbers from 1 to 5"),
        list(quote(rank_error(x, y, k = 2.5)), "`k` must hold whole numbers"),
        list(quote(rank_error(x, y, k = c(2, NA))), "`k` must hold whole numbers"),
        list(quote(rank_error(x, y, k = Inf)), "`k` must hold whole numbers"),
        list(quote(rank_error(x, y, k = integer(0))), "`k` must hold whole numbers"),
        list(quote(rank_error(x, y, k = "3")), "`k` must hold whole numbers"),
        list(quote(rank_error(x, y, fractions = 0)), "`fractions` must give 1 to 5 neighbours"),
        list(quote(rank_error(x, y, fractions = 0.1)), "6 \\* fraction from 1 up to, not including, 6"),
        list(quote(rank_error(x, y, fractions = 1)), "`fractions` must give 1 to 5 neighbours"),
        list(quote(rank_error(x, y, fractions = 1.5)), "`fractions` must give 1 to 5 neighbours"),
        list(quote(rank_error(x, y, fractions = -0.5)), "`fractions` must give"),
        list(quote(rank_error(x, y, fractions = NaN)), "`fractions` must give"),
        list(quote(rank_error(x, y, fractions = Inf)), "`fractions` must give"),
        list(quote(rank_error(x, y, fractions = numeric(0))), "`fractions` must give"),
        list(quote(rank_error(x, y, fractions = c(0.5, 0.55))), "sizes f=0.5 and f=0.55 both take 3 neighbours of 6 items"),
        list(quote(rank_error(x, y, k = c(2, 3, 2))), "sizes k=2 and k=2 both take 2 neighbours"),
        list(quote(rank_error(x, y, k = 2, fractions = 0.5)), "either as counts `k` or as `fractions`, not both"),
        list(quote(rank_error(x, y, metric = "hamming")), "unknown metric \"hamming\": use one of \"euclidean\", \"sqeuclidean\", \"correlation\", \"inner\", \"cosine\", \"manhattan\", \"chebyshev\", \"precomputed\""),
        list(quote(rank_error(x, y, metric = 1)), "`metric` must be one string"),
        list(quote(rank_error(x, y, metric = c("inner", "euclidean"))), "`metric` must be one string"),
        list(quote(rank_error(x, y, neighbours = "nearest")), "unknown neighbours \"nearest\": use one of \"near\", \"far\", \"both\""),
        list(quote(rank_error(x, y, neighbours = NA_character_)), "`neighbours` must be one string"),
        list(quote(rank_error(x, y, n_jobs = 0)), "`n_jobs` = 0 gives no threads"),
        list(quote(rank_error(x, y, n_jobs = 1.5)), "`n_jobs` must be one whole number"),
        list(quote(rank_error(x, y, n_jobs = NA)), "`n_jobs` must be one whole number"),
        list(quote(rank_error(x, y, n_jobs = c(2, 4))), "`n_jobs` must be one whole number"),
        list(quote(rank_error(x, y, n_jobs = "2")), "`n_jobs` must be one whole number"),
        list(quote(rank_error(x, y, n_jobs = 3e9)), "`n_jobs` must be one whole number"),
        list(quote(rank_error(x, y, align = NA)), "`align` must be TRUE or FALSE"),
        list(quote(rank_error(replace(x, 4, Inf), y)), "`x` holds an infinite value \\(item 4, coordinate 1\\)"),
        # The item limits from the shape alone, before any copy: data frames
        # and dist objects that only claim their items, converted never.
        list(quote(rank_error(structure(list(a = 0), row.names = c(NA_integer_, -268435456L), class = "data.frame"), y)),
             "at most 268435455 items \\(2\\^28 - 1\\) can be ranked, `x` has 268435456"),
        list(quote(rank_error(x, structure(numeric(0), Size = 2^28 + 7, class = "dist"))),
             "can be ranked, `y` has 268435463"),
        list(quote(quality(matrix(0, 2000001, 1), data.frame(a = "not numeric"))),
             "at most 2000000 items keep the quality sums exact, `x` has 2000001"),
        list(quote(rank_error(x, replace(y, c(3, 9), NA))), "item 3 of `y` has no coordinate present"),
        list(quote(rank_error(replace(x, 2, NA), y, metric = "inner")), "metric \"inner\" cannot take the missing values of `x`"),
        list(quote(rank_error(replace(x, 2, NA), y, embedding_metric = "inner")),
             "`embedding_metric` \"inner\" cannot take the missing values of `x`"),
        list(quote(rank_error(`rownames<-`(x, letters[1:6]), `rownames<-`(y, letters[c(2, 1, 3:6)]))),
             "`y` holds the items of `x` in another order \\(row 1 is \"b\", where `x` has \"a\"\\); align = TRUE"),
        list(quote(rank_error(`rownames<-`(x, letters[1:6]), `rownames<-`(y, letters[c(1:5, 26)]), align = TRUE)),
             "the item \"z\" of `y` is not among the row names of `x`"),
        # align = TRUE with a side without row names: refused, not paired by position
        # (a shuffled data frame's row numbers are names; automatic ones are not)
        list(quote(rank_error(unname(x), as.data.frame(y)[c(2, 1, 3:6), ], align = TRUE)),
             "`align = TRUE` matches rows by name, but `x` has no row names"),
        list(quote(rank_error(as.data.frame(x), as.data.frame(y)[c(2, 1, 3:6), ], align = TRUE)),
             "but `x` has no row names"),
        list(quote(quality(unname(x), as.data.frame(y)[c(2, 1, 3:6), ], align = TRUE)), "but `x` has no row names"),
        list(quote(rank_error(`rownames<-`(x, letters[1:6]), y, align = TRUE)), "but `y` has no row names"),
        list(quote(rank_error(x, y, align = TRUE)), "but neither `x` nor `y` has row names"),
        # a labelled matrix of dissimilarities is matched by its row and column names
        list(quote(rank_error(x, `dimnames<-`(as.matrix(dist(y)), list(letters[1:6], letters[c(1:5, 26)])),
                              embedding_metric = "precomputed")),
             "`y` has the column \"z\", which is not among its row names"),
        list(quote(rank_error(x, `dimnames<-`(as.matrix(dist(y)), list(letters[1:6], letters[c(1:5, 5)])),
                              embedding_metric = "precomputed")),
             "`y` has the column name \"e\" twice"),
        list(quote(rank_error(`rownames<-`(x, letters[1:6]),
                              `dimnames<-`(as.matrix(dist(y)), list(letters[1:6], letters[1:6]))[6:1, ],
                              embedding_metric = "precomputed")),
             "`y` holds the items of `x` in another order \\(row 1 is \"f\", where `x` has \"a\"\\); align = TRUE")
    )
    for (r in rejections) {
        expect_error(eval(r[[1]]), r[[2]], label = deparse(r[[1]]))
    }
})

test_that("the smallest valid sizes are accepted", {
    x <- grid_points(6, 3)
    y <- grid_points(6, 2)
    expect_identical(dim(rank_error(x, y, k = c(1, 5))), c(6L, 2L))
    expect_identical(dim(rank_error(x, y, fractions = c(1 / 6, 5 / 6))), c(6L, 2L))
    expect_identical(dim(rank_error(x[1:2, ], y[1:2, ])), c(2L, 1L))
    expect_identical(rank_error(x, y, n_jobs = 100), rank_error(x, y))  # more threads than items
})

test_that("what is scored as asked warns of what the data look like", {
    x <- grid_points(6, 3)
    y <- grid_points(6, 2)
    d <- as.matrix(dist(x))
    warned <- list(
        list(quote(rank_error(unname(x), as.data.frame(y)[c(2, 1, 3:6), ])),
             "`y` has row names and `x` has none: their rows are paired by position"),
        list(quote(quality(unname(x), as.data.frame(y)[c(2, 1, 3:6), ])), "paired by position"),
        list(quote(rank_error(`rownames<-`(x, letters[1:6]), y)), "`x` has row names and `y` has none"),
        list(quote(rank_error(`rownames<-`(x, letters[1:6]), `dimnames<-`(d, list(letters[1:6], letters[1:6])))),
             "(its column names are its row names): embedding_metric = \"precomputed\" reads it as one"),
        list(quote(rank_error(unname(d), y)), "(square, symmetric, with a zero diagonal): metric = \"precomputed\""),
        list(quote(rank_error(1 / (1 + d), y, metric = "precomputed", embedding_metric = "euclidean")),
             "as in similarities: metric = \"precomputed\" expects dissimilarities")
    )
    for (r in warned) expect_warning(eval(r[[1]]), r[[2]], fixed = TRUE, label = deparse(r[[1]]))
})
