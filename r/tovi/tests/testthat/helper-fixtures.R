# Small inputs whose values are exact in binary, made without a random
# number generator so that they are the same on every R.
grid_points <- function(n, d, step = 0.375) {
    i <- seq_len(n * d)
    matrix(((i * i * 7L + i * 13L) %% 101L - 50L) * step, nrow = n, ncol = d)
}

read_case_matrix <- function(dir, file) {
    # The files name no items: the column names read.csv makes up (V1, V2...)
    # would be taken for item labels on a square precomputed matrix.
    unname(as.matrix(utils::read.csv(file.path(dir, file), header = FALSE)))
}

# The package carries the cases (inst/cases), so that an installed copy runs
# them; TOVI_CASES_DIR names a checkout's tests/cases instead.
cases_dir <- function() {
    dir <- Sys.getenv("TOVI_CASES_DIR")
    if (dir == "") dir <- system.file("cases", package = "tovi")
    if (dir == "") stop("the installed package has no cases folder and TOVI_CASES_DIR is not set")
    dir
}

# The value of `expr`, which must warn that items have tied neighbours: on
# evenly spaced or rounded data that is what the call has to say. Those
# warnings are the ones asserted; any other warning goes on to the caller.
expect_tied_neighbours <- function(expr) {
    tied <- 0L
    value <- withCallingHandlers(expr, warning = function(w) {
        if (grepl(" tied neighbours at k = ", conditionMessage(w), fixed = TRUE)) {
            tied <<- tied + 1L
            invokeRestart("muffleWarning")
        }
    })
    expect_true(tied > 0L, label = "a warning of tied neighbours")
    value
}
