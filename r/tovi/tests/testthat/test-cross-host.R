# The shared cases that every host runs: the same bits as the C++ build,
# which wrote the expected results. This is also the check that R compiled
# the core exactly as CMake did.

metric_names <- c("1" = "euclidean", "2" = "correlation", "3" = "inner")
neighbour_names <- c("1" = "near", "2" = "far", "3" = "both")

read_cases <- function(dir) utils::read.csv(file.path(dir, "cases.csv"), colClasses = "character")

expected_bits <- function(dir, name) {
    file <- file.path(dir, paste0(name, ".expected.bin"))
    readBin(file, what = "double", n = file.size(file) / 8, size = 8, endian = "little")
}

run_case <- function(dir, case) {
    x <- read_case_matrix(dir, paste0(case$name, ".x.csv"))
    y <- read_case_matrix(dir, paste0(case$name, ".y.csv"))
    rank_error(x, y, fractions = as.numeric(strsplit(case$fractions, " ", fixed = TRUE)[[1]]),
               metric = metric_names[[case$metric]], neighbours = neighbour_names[[case$nbhd]])
}

test_that("every shared case gives the C++ build's bits", {
    dir <- cases_dir()
    cases <- read_cases(dir)
    expect_gt(nrow(cases), 0)
    for (i in seq_len(nrow(cases))) {
        case <- cases[i, ]
        got <- as.vector(unclass(run_case(dir, case)))
        expect_true(identical(got, expected_bits(dir, case$name), num.eq = FALSE),
                    label = sprintf("case %s: R result bit-identical to %s.expected.bin (if a change of the results is intended, run `make cases`)",
                                    case$name, case$name))
    }
})
