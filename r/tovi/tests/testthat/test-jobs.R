# rank_error split over threads: any n_jobs gives the bits of one qtovi call,
# on the shared cases and on inputs full of ties.

job_counts <- c(2L, 3L, 7L)

# Few distinct values and duplicated items, so that the order the sort
# leaves among equal dissimilarities decides the ranks.
tie_heavy <- function(n, d, levels, missing = FALSE) {
    m <- grid_points(n, d, step = 1) %% levels
    m[seq(2L, n, by = 3L), ] <- m[seq(1L, n - 1L, by = 3L), ]
    if (missing) m[seq(5L, n * d, by = 11L)] <- NA
    m[, 1L] <- ifelse(is.na(m[, 1L]), 0, m[, 1L])  # one shared coordinate per pair
    m
}

expect_same_for_all_jobs <- function(x, y, label, ...) {
    one <- rank_error(x, y, ..., n_jobs = 1)
    for (jobs in job_counts) {
        expect_true(identical(rank_error(x, y, ..., n_jobs = jobs), one, num.eq = FALSE),
                    label = sprintf("%s: n_jobs = %d bit-identical to n_jobs = 1", label, jobs))
    }
    one
}

test_that("the shared cases give the same bits on any number of threads", {
    dir <- cases_dir()
    cases <- utils::read.csv(file.path(dir, "cases.csv"), colClasses = "character")
    metrics <- c("1" = "euclidean", "2" = "correlation", "3" = "inner")
    nbhds <- c("1" = "near", "2" = "far", "3" = "both")
    for (i in seq_len(nrow(cases))) {
        case <- cases[i, ]
        x <- read_case_matrix(dir, paste0(case$name, ".x.csv"))
        y <- read_case_matrix(dir, paste0(case$name, ".y.csv"))
        one <- expect_same_for_all_jobs(
            x, y, paste("case", case$name),
            fractions = as.numeric(strsplit(case$fractions, " ", fixed = TRUE)[[1]]),
            metric = metrics[[case$metric]], neighbours = nbhds[[case$nbhd]])
        file <- file.path(dir, paste0(case$name, ".expected.bin"))
        expected <- readBin(file, what = "double", n = file.size(file) / 8, size = 8, endian = "little")
        expect_true(identical(as.vector(unclass(one)), expected, num.eq = FALSE),
                    label = sprintf("case %s matches %s.expected.bin (if a change of the results is intended, run `make cases`)",
                                    case$name, case$name))
    }
})

test_that("tie-heavy inputs give the same bits on any number of threads", {
    for (missing in c(FALSE, TRUE)) {
        x <- tie_heavy(41, 4, 3, missing)
        y <- tie_heavy(41, 2, 2, missing)
        for (metric in c("euclidean", "correlation", "inner")) {
            if (missing && metric == "inner") next  # refused: with missing values the core correlates
            expect_same_for_all_jobs(x, y, sprintf("ties, %s%s", metric, if (missing) ", missing" else ""),
                                     k = c(1, 8, 40), metric = metric, neighbours = "both")
        }
    }
})

test_that("threads keep names and attributes, and a thread per item works", {
    x <- grid_points(9, 3)
    y <- grid_points(9, 2)
    rownames(x) <- rownames(y) <- letters[1:9]
    one <- rank_error(x, y, k = c(2, 4))
    expect_identical(rank_error(x, y, k = c(2, 4), n_jobs = 9), one)
    expect_identical(rank_error(x, y, k = c(2, 4), n_jobs = 4.0), one)
})
