# The core validates nothing, so every argument is checked here, before the
# call, and each rejection names the argument at fault.

# The core's marker for a missing coordinate.
missing_code <- -1e20

# The core's codes for the metrics (tovi_ext.h); "euclidean" ranks as the
# squared distance does, exactly, so it takes qtovi's squared distance.
metric_codes <- c(euclidean = 1L, sqeuclidean = 1L, correlation = 2L, inner = 3L,
                  cosine = 5L, manhattan = 6L, precomputed = NA_integer_)
neighbour_codes <- c(near = 1L, far = 2L, both = 3L)

# The layouts of tovi_ext.h that R hands over.
coordinates_layout <- 0L
square_layout <- 1L
condensed_layout <- 2L

rank_error <- function(x, y, k = NULL, fractions = NULL,
                       metric = c("euclidean", "sqeuclidean", "correlation", "inner", "cosine",
                                  "manhattan", "precomputed"),
                       neighbours = c("near", "far", "both"), n_jobs = 1L, embedding_metric = metric,
                       items = NULL, progress = FALSE) {
    n_jobs <- choose_jobs(n_jobs)
    if (!is.logical(progress) || length(progress) != 1L || is.na(progress))
        stop("`progress` must be TRUE or FALSE", call. = FALSE)
    metric <- choose_one(metric, "metric", names(metric_codes))
    embedding_metric <- choose_one(embedding_metric, "embedding_metric", names(metric_codes))
    neighbours <- choose_one(neighbours, "neighbours", names(neighbour_codes))
    xside <- as_side(x, "x", metric)
    yside <- as_side(y, "y", embedding_metric)
    n <- xside$n
    if (yside$n != n) {
        unit <- if (xside$layout == coordinates_layout && yside$layout == coordinates_layout) "rows" else "items"
        stop(sprintf("`x` has %d %s and `y` has %d: both must hold one row per item, for the same items",
                     n, unit, yside$n), call. = FALSE)
    }
    if (n < 2L)
        stop(sprintf("at least 2 items (rows) are needed, `x` and `y` have %d", n), call. = FALSE)
    sizes <- choose_sizes(k, fractions, n)
    chosen <- choose_items(items, xside$names, n)

    complete <- if (xside$missing || yside$missing) 0L else 1L

    # One call of the extension entry, with a layout and a metric per side,
    # on n_jobs threads (at most one per usable core) that the C++ side
    # starts and joins while R's thread watches for an interrupt (see
    # tovi_r_ext.cpp); the same bits for every n_jobs and list of items. A
    # failure it reports stops with its reason.
    score <- .Call(C_tovi_r_score,
                   xside$values, as.integer(xside$layout), as.integer(xside$dim), as.integer(xside$metric),
                   yside$values, as.integer(yside$layout), as.integer(yside$dim), as.integer(yside$metric),
                   as.integer(n), complete, as.double(sizes$fractions), neighbour_codes[[neighbours]],
                   chosen, n_jobs, progress)
    rows <- xside$names
    if (!is.null(chosen) && !is.null(rows)) rows <- rows[chosen]
    dimnames(score) <- list(rows, sizes$labels)
    structure(score,
              class = c("tovi_scores", "matrix", "array"),
              metric = metric,
              embedding_metric = embedding_metric,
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

# One representation as the core takes it: coordinates with a metric code,
# or a matrix of dissimilarities (a `dist` object always is one).
as_side <- function(value, what, metric) {
    if (inherits(value, "dist")) {
        values <- as.double(value)
        check_dissimilarities(values, what)
        return(list(values = values, layout = condensed_layout, dim = 0L, metric = 0L, missing = FALSE,
                    n = as.integer(attr(value, "Size")), names = attr(value, "Labels")))
    }
    m <- as_item_matrix(value, what)
    if (metric == "precomputed") {
        if (nrow(m) != ncol(m))
            stop(sprintf(paste("`%s` is precomputed: it must be a square matrix of dissimilarities (one row",
                               "and one column per item) or a `dist` object, not %d x %d"),
                         what, nrow(m), ncol(m)), call. = FALSE)
        values <- as.double(m)
        check_dissimilarities(values, what)
        return(list(values = values, layout = square_layout, dim = 0L, metric = 0L, missing = FALSE,
                    n = nrow(m), names = rownames(m)))
    }
    marked <- mark_missing(m)
    list(values = marked$values, layout = coordinates_layout, dim = ncol(m), metric = metric_codes[[metric]],
         missing = marked$any, n = nrow(m), names = rownames(m))
}

# Only coordinates can be missing: NA (or the core's code for a missing
# coordinate) in a matrix of dissimilarities is refused, while NaN is an
# entry like any other and ranked as the core ranks it.
check_dissimilarities <- function(values, what) {
    if (any(is.na(values) & !is.nan(values)) || any(values == missing_code, na.rm = TRUE))
        stop(sprintf(paste("`%s` holds missing values (NA or -1e20); a matrix of dissimilarities has no",
                           "coordinates to skip: give every entry (NaN entries are ranked as they are)"), what),
             call. = FALSE)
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
