# The core validates nothing, so every argument is checked here, before the
# call, and each rejection names the argument at fault.

# The core's marker for a missing coordinate.
missing_code <- -1e20

metric_codes <- c(euclidean = 1L, correlation = 2L, inner = 3L)
neighbour_codes <- c(near = 1L, far = 2L, both = 3L)

rank_error <- function(x, y, k = NULL, fractions = NULL,
                       metric = c("euclidean", "correlation", "inner"),
                       neighbours = c("near", "far", "both"), n_jobs = 1L,
                       items = NULL, progress = FALSE) {
    n_jobs <- choose_jobs(n_jobs)
    if (!is.logical(progress) || length(progress) != 1L || is.na(progress))
        stop("`progress` must be TRUE or FALSE", call. = FALSE)
    metric <- choose_one(metric, "metric", names(metric_codes))
    neighbours <- choose_one(neighbours, "neighbours", names(neighbour_codes))
    xmat <- as_item_matrix(x, "x")
    ymat <- as_item_matrix(y, "y")
    n <- nrow(xmat)
    if (nrow(ymat) != n)
        stop(sprintf("`x` has %d rows and `y` has %d: both must hold one row per item, for the same items",
                     n, nrow(ymat)), call. = FALSE)
    if (n < 2L)
        stop(sprintf("at least 2 items (rows) are needed, `x` and `y` have %d", n), call. = FALSE)
    sizes <- choose_sizes(k, fractions, n)
    chosen <- choose_items(items, rownames(xmat), n)

    xmissing <- mark_missing(xmat)
    ymissing <- mark_missing(ymat)
    complete <- if (xmissing$any || ymissing$any) 0L else 1L
    nfrac <- length(sizes$fractions)

    # One call of the extension entry on n_jobs threads (at most one per
    # usable core) that the C++ side starts and joins while R's thread
    # watches for an interrupt (see tovi_r_ext.cpp); the same bits for every
    # n_jobs and list of items.
    score <- .Call(C_tovi_r_score,
                   as.double(xmissing$values), as.double(ymissing$values),
                   as.integer(ncol(xmat)), as.integer(ncol(ymat)),
                   as.double(sizes$fractions),
                   metric_codes[[metric]], neighbour_codes[[neighbours]], complete,
                   chosen, n_jobs,
                   progress)
    rows <- rownames(xmat)
    if (!is.null(chosen) && !is.null(rows)) rows <- rows[chosen]
    dimnames(score) <- list(rows, sizes$labels)
    structure(score,
              class = c("tovi_scores", "matrix", "array"),
              metric = metric,
              neighbours = neighbours,
              size_kind = sizes$kind,
              sizes = sizes$values,
              fractions = sizes$fractions)
}

# NULL for every item, else 1-based positions: whole numbers 1 .. n, or row
# names of `x`; any order, each item at most once.
choose_items <- function(items, rows, n) {
    if (is.null(items)) return(NULL)
    if (is.character(items)) {
        if (is.null(rows)) stop("`items` are names, but `x` has no row names", call. = FALSE)
        if (anyDuplicated(rows)) stop("`items` are names, but the row names of `x` repeat", call. = FALSE)
        positions <- match(items, rows)
        if (anyNA(positions))
            stop(sprintf("`items`: \"%s\" is not a row name of `x`", items[is.na(positions)][[1L]]), call. = FALSE)
    } else if (is.numeric(items)) {
        if (anyNA(items) || any(items != round(items)) || any(items < 1) || any(items > n))
            stop(sprintf("`items` must be whole numbers from 1 to %d, or row names", n), call. = FALSE)
        positions <- as.integer(items)
    } else {
        stop("`items` must be positions (whole numbers) or row names", call. = FALSE)
    }
    if (anyDuplicated(positions))
        stop(sprintf("`items`: item %s is listed more than once",
                     format(items[anyDuplicated(positions)])), call. = FALSE)
    positions
}

# A whole number of threads, 1 or more; parallel::detectCores() gives all.
choose_jobs <- function(n_jobs) {
    if (!is.numeric(n_jobs) || length(n_jobs) != 1L || is.na(n_jobs) || n_jobs != round(n_jobs) ||
        n_jobs < 1 || n_jobs > .Machine$integer.max)
        stop("`n_jobs` must be one whole number of threads, 1 or more", call. = FALSE)
    as.integer(n_jobs)
}

# match.arg's rules (partial names, the first choice by default), with a
# message that names the argument and its choices.
choose_one <- function(value, what, choices) {
    if (identical(value, choices)) return(choices[[1L]])
    if (!is.character(value) || length(value) != 1L || is.na(value))
        stop(sprintf("`%s` must be one string, one of %s", what, quote_all(choices)), call. = FALSE)
    hit <- pmatch(value, choices)
    if (is.na(hit))
        stop(sprintf("unknown %s \"%s\": use one of %s", what, value, quote_all(choices)), call. = FALSE)
    choices[[hit]]
}

quote_all <- function(choices) paste0("\"", choices, "\"", collapse = ", ")

# A numeric matrix with one row per item. Data frames keep their row names
# only when they were given, as as.matrix() does.
as_item_matrix <- function(value, what) {
    if (is.data.frame(value)) {
        bad <- !vapply(value, is.numeric, logical(1))
        if (any(bad)) {
            names <- names(value)[bad]
            stop(sprintf("`%s` has non-numeric columns (%s): every column must be numeric",
                         what, paste0("\"", names, "\"", collapse = ", ")), call. = FALSE)
        }
        rows <- if (.row_names_info(value) > 0L) row.names(value) else NULL
        matrix_value <- matrix(as.double(unlist(value, use.names = FALSE)),
                               nrow = nrow(value), ncol = ncol(value),
                               dimnames = list(rows, names(value)))
    } else if (is.matrix(value)) {
        if (!is.numeric(value))
            stop(sprintf("`%s` is a %s matrix: it must be numeric", what, typeof(value)), call. = FALSE)
        matrix_value <- value
    } else {
        stop(sprintf("`%s` must be a numeric matrix or a data frame of numeric columns, not %s",
                     what, class(value)[[1L]]), call. = FALSE)
    }
    if (ncol(matrix_value) == 0L)
        stop(sprintf("`%s` has no columns: every item needs at least one coordinate", what), call. = FALSE)
    matrix_value
}

# NA and NaN become the core's missing code; a coordinate already holding
# that code counts as missing too.
mark_missing <- function(m) {
    values <- as.double(m)
    absent <- is.na(values)
    values[absent] <- missing_code
    list(values = values, any = any(absent) || any(values == missing_code))
}

# Sizes are counts (k) or fractions of the items; counts are turned into the
# fractions that give the core exactly that count.
choose_sizes <- function(k, fractions, n) {
    if (!is.null(k) && !is.null(fractions))
        stop("give the sizes either as counts `k` or as `fractions`, not both", call. = FALSE)
    if (is.null(fractions)) {
        if (is.null(k)) k <- min(10L, n - 1L)
        if (!is.numeric(k) || length(k) == 0L || anyNA(k) || any(k != round(k)) ||
            any(k < 1) || any(k > n - 1))
            stop(sprintf("`k` must hold whole numbers from 1 to %d (the number of items less one)", n - 1L),
                 call. = FALSE)
        k <- as.integer(k)
        return(list(kind = "k", values = k, fractions = count_fractions(n, k), labels = paste0("k=", k)))
    }
    if (!is.numeric(fractions) || length(fractions) == 0L || anyNA(fractions) ||
        any(fractions > 1) || any(n * fractions < 1))
        stop(sprintf("`fractions` must lie in (0, 1] and give at least one neighbour (%d * fraction >= 1)", n),
             call. = FALSE)
    fractions <- as.double(fractions)
    list(kind = "f", values = fractions, fractions = fractions,
         labels = paste0("f=", as.character(fractions)))
}

# The fraction that every host passes for k neighbours out of n items.
count_fractions <- function(n, k) {
    .C(C_tovi_count_fractions, as.integer(n), length(k), as.integer(k), frac = double(length(k)))$frac
}
