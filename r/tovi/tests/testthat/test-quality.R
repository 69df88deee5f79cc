# quality(): the per-item values against rank_error and the curves, the same
# values on any number of threads, kept neighbourhoods, the argument checks,
# and the methods.

test_that("per-item values average to the curves and carry rank_error", {
    x <- grid_points(60, 3)
    y <- grid_points(60, 2, step = 1.5)[60:1, ]
    q <- expect_tied_neighbours(quality(x, y, k = c(1, 29, 30, 58)))
    for (i in seq_along(q$k)) {
        kk <- q$k[[i]]
        expect_equal(mean(q$per_item$trustworthiness[, i]), q$curves$trustworthiness[[kk]], tolerance = 1e-13)
        expect_equal(mean(q$per_item$continuity[, i]), q$curves$continuity[[kk]], tolerance = 1e-13)
        expect_equal(mean(q$per_item$q_nx[, i]), q$curves$q_nx[[kk]], tolerance = 1e-13)
    }
    expect_identical(unname(q$per_item$rank_error), unname(unclass(rank_error(x, y, k = q$k))[, ], ))
    expect_identical(colnames(q$per_item$continuity), c("k=1", "k=29", "k=30", "k=58"))
    expect_identical(names(q$curves), c("K", "trustworthiness", "continuity", "q_nx", "r_nx", "lcmc", "mrre_false",
                                         "mrre_lost"))
})

test_that("threads give the same values and kept neighbourhoods score 1", {
    x <- grid_points(80, 4)
    y <- grid_points(80, 2, step = 0.5)
    one <- expect_tied_neighbours(quality(x, y, k = 5))
    expect_identical(expect_tied_neighbours(quality(x, y, k = 5, n_jobs = 3)), one)
    same <- quality(x, 2 * x + 1)
    expect_identical(same$auc, 1)
    expect_true(all(same$curves$trustworthiness == 1 & same$curves$continuity == 1))
    short <- quality(x, y, max_k = 6)
    expect_null(short$auc)
    expect_identical(short$curves, one$curves[1:6, ])
})

test_that("arguments are checked before the call", {
    x <- grid_points(10, 3)
    expect_error(quality(x, x, k = 9), "from 1 to 8")
    expect_error(quality(x, x, k = 0), "from 1 to 8")
    expect_error(quality(x, x, max_k = 9), "`max_k` must be one whole number from 1 to 8")
    expect_error(quality(x, x, max_k = 2.5), "`max_k`")
    expect_error(quality(x[1:2, ], x[1:2, ]), "at least 3 items")
    expect_error(quality(x, x[1:9, ]), "10 rows and `y` has 9")
    expect_error(quality(x, x, metric = "city"), "unknown metric")
})

test_that("print, summary and plot work on one or several results", {
    x <- grid_points(50, 3)
    a <- quality(x, x[, 1:2], k = c(5, 10))
    b <- quality(x, grid_points(50, 2, step = 2), k = c(5, 10))
    expect_output(print(a), "AUC of R_NX")
    s <- summary(a)
    expect_identical(s$at$K, c(5L, 10L))
    expect_equal(s$at$trustworthiness, a$curves$trustworthiness[c(5, 10)])
    file <- tempfile(fileext = ".pdf")
    grDevices::pdf(file)
    on.exit({grDevices::dev.off(); unlink(file)})
    expect_silent(plot(a, b, names = c("first axes", "other")))
    drawn <- quality_map(list(x[, 1:2], x[, 2:3]), list(a, b), measure = "continuity", size = 2L)
    expect_equal(drawn$zlim, range(c(a$per_item$continuity[, 2], b$per_item$continuity[, 2])))
})

test_that("a dist object and a metric per side give the coordinates' values", {
    x <- grid_points(40, 3)
    y <- grid_points(40, 2, step = 0.5)
    whole <- expect_tied_neighbours(quality(x, y, k = 4))
    # Squared distances in a dist object order the items as the coordinates do.
    from_dist <- expect_tied_neighbours(quality(dist(x)^2, y, k = 4, embedding_metric = "euclidean"))
    expect_identical(from_dist$curves, whole$curves)
    expect_identical(unname(from_dist$per_item$trustworthiness), unname(whole$per_item$trustworthiness))
    expect_false(identical(quality(x, y, metric = "manhattan")$curves, whole$curves))
})

test_that("listed items get the full call's per-item rows, named, and no curves", {
    x <- grid_points(40, 3) %% 3  # ties on both sides: a reordered subset would get other bits
    y <- grid_points(40, 2) %% 4
    rownames(x) <- rownames(y) <- paste0("r", 1:40)
    sizes <- c(1, 19, 20, 38)
    full <- expect_tied_neighbours(quality(x, y, k = sizes))
    cases <- list(
        list(items = c(40, 1, 17), rows = c(40, 1, 17), jobs = 1L),
        list(items = c("r5", "r39", "r2"), rows = c(5, 39, 2), jobs = 3L),
        list(items = 40:1, rows = 40:1, jobs = 3L),
        list(items = 12, rows = 12, jobs = 1L))
    for (case in cases) {
        got <- expect_tied_neighbours(quality(x, y, k = sizes, items = case$items, n_jobs = case$jobs))
        label <- sprintf("items %s", paste(case$items, collapse = " "))
        expect_null(got$curves, label = label)
        expect_null(got$auc, label = label)
        for (m in names(full$per_item))
            expect_true(identical(got$per_item[[m]], full$per_item[[m]][case$rows, , drop = FALSE], num.eq = FALSE),
                        label = paste(label, m))
    }
    part <- quality(x, y, k = 3, items = 2:3)
    expect_output(print(part), "2 listed items")
    expect_error(summary(part), "only some items")
    expect_error(plot(part), "only some items")
    expect_error(quality(x, y, items = 1:3), "need `k`")
    expect_error(quality(x, y, k = 3, items = c(2, 2)), "listed more than once")
})

# ---- the neighbourhood hit with class labels ----

# The tie warnings of these tied fixtures are tested elsewhere.
quiet_ties <- function(expr) {
    withCallingHandlers(expr, warning = function(w) {
        if (grepl("tied neighbours", conditionMessage(w), fixed = TRUE)) invokeRestart("muffleWarning")
    })
}

read_hit_case <- function() {
    dir <- cases_dir()
    x <- as.matrix(utils::read.csv(file.path(dir, "grid_ties.x.csv"), header = FALSE))
    y <- as.matrix(utils::read.csv(file.path(dir, "grid_ties.y.csv"), header = FALSE))
    labels <- utils::read.csv(file.path(dir, "grid_ties.labels.csv"), header = FALSE,
                              colClasses = "character", na.strings = "NA")[[1]]
    hits <- utils::read.csv(file.path(dir, "grid_ties.hits.csv"))
    list(x = unname(x), y = unname(y), labels = labels, hits = hits)
}

test_that("the case of every host gives the reference's counts", {
    quiet_ties({
    case <- read_hit_case()
    expect_warning(q <- quality(case$x, case$y, metric = "sqeuclidean", labels = case$labels, k = c(1, 5, 22)),
                   "3 of 24 items have no label")
    expect_identical(unname(q$hits[, "embedding"]), as.double(case$hits$embedding))
    expect_identical(unname(q$hits[, "reference"]), as.double(case$hits$reference))
    expect_identical(q$labelled, 21L)
    expect_identical(q$curves$neighbourhood_hit, case$hits$embedding / (21 * case$hits$K))
    expect_identical(q$curves$neighbourhood_hit_reference, case$hits$reference / (21 * case$hits$K))
    missing <- is.na(case$labels)
    expect_true(all(is.na(q$per_item$neighbourhood_hit[missing, ])))
    expect_equal(mean(q$per_item$neighbourhood_hit[!missing, "k=5"]), q$curves$neighbourhood_hit[[5]],
                 tolerance = 1e-15)
    })
})

test_that("labels of every kind, by name or in order, give the same hits on any number of threads", {
    quiet_ties({
    x <- grid_points(40, 3)
    y <- grid_points(40, 2, step = 1.5)[40:1, ]
    rownames(x) <- paste0("cell", 1:40)
    rownames(y) <- rownames(x)
    classes <- rep(c("red", "green", "blue"), length.out = 40)
    one <- quality(x, y, k = c(2, 20), labels = classes)
    expect_identical(quality(x, y, k = c(2, 20), labels = factor(classes, levels = c("x", "blue", "red", "green"))),
                     one)
    expect_identical(quality(x, y, k = c(2, 20), labels = match(classes, c("red", "green", "blue")), n_jobs = 3),
                     one)
    named <- setNames(classes, rownames(x))
    shuffled <- named[c(40:21, 1:20)]
    expect_identical(quality(x, y, k = c(2, 20), labels = shuffled), one)
    expect_error(quality(x, y, labels = named[-3]), "no entry for the item \"cell3\"")
    names(named)[[1]] <- "other"
    expect_error(quality(x, y, labels = named), "\"other\", which is not among the row names")
    expect_error(quality(x, y, labels = classes[-1]), "39 entries for 40 items")
    expect_error(quality(x, y, labels = rep(NA, 40)), "no item has a label")
    expect_error(quality(x, y, labels = data.frame(a = classes)), "not a table")
    # An item without a label: no hits of its own, and never another's hit.
    some <- classes
    some[c(3, 17)] <- NA
    expect_warning(part <- quality(x, y, k = 5, labels = some), "2 of 40 items have no label")
    expect_true(all(is.na(part$per_item$neighbourhood_hit[c(3, 17), ])))
    expect_identical(part$labelled, 38L)
    alone <- classes
    alone[c(3, 17)] <- c("only 3", "only 17")
    own <- quality(x, y, k = 5, labels = alone)
    expect_identical(part$per_item$neighbourhood_hit[-c(3, 17), ], own$per_item$neighbourhood_hit[-c(3, 17), ])
    # Listed items: their rows of the whole call.
    listed <- quality(x, y, k = c(2, 20), labels = classes, items = c(40, 1, 7))
    expect_identical(listed$per_item$neighbourhood_hit, one$per_item$neighbourhood_hit[c(40, 1, 7), ])
    bare <- quality(x, y, k = c(2, 20))
    expect_null(bare$hits)
    expect_identical(bare$curves, one$curves[names(bare$curves)])
    })
})
