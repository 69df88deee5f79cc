# The core validates nothing, so every argument is checked here, before the
# call, and each rejection names the argument at fault.

# The missing code and the metrics' codes are the core's (contract.R).
neighbour_codes <- function() contract()$neighbourhoods

# The layouts of tovi_ext.h that R hands over.
coordinates_layout <- 0L
square_layout <- 1L
condensed_layout <- 2L

rank_error.default <- function(x, y, k = NULL, fractions = NULL,
                       metric = c("euclidean", "sqeuclidean", "correlation", "inner", "cosine",
                                  "manhattan", "chebyshev", "precomputed"),
                       neighbours = c("near", "far", "both"), n_jobs = 1L, embedding_metric = metric,
                       items = NULL, progress = FALSE, align = FALSE, ...) {
    no_further_arguments(...)
    if (is_embedding_list(y))
        return(rank_error_of_embeddings(x, y, k = k, fractions = fractions, metric = metric,
                                        neighbours = neighbours, n_jobs = n_jobs,
                                        embedding_metric = embedding_metric, items = items, progress = progress,
                                        align = align))
    p <- prepare_rank_error(x, y, k, fractions, metric, neighbours, n_jobs, embedding_metric, items, progress,
                            align)
    xside <- p$xside
    yside <- p$yside

    # One call of the extension entry, with a layout and a metric per side,
    # on n_jobs threads (at most one per usable core) that the C++ side
    # starts and joins while R's thread watches for an interrupt (see
    # tovi_r_ext.cpp); the same bits for every n_jobs and list of items. A
    # failure it reports stops with its reason.
    score <- .Call(C_tovi_r_score,
                   xside$values, as.integer(xside$layout), as.integer(xside$dim), as.integer(xside$metric),
                   yside$values, as.integer(yside$layout), as.integer(yside$dim), as.integer(yside$metric),
                   as.integer(p$n), p$complete, as.double(p$sizes$fractions), neighbour_codes()[[p$neighbours]],
                   p$chosen, p$n_jobs, progress)
    scores_of(p, score)
}

# Every check of rank_error() for one embedding, and what its call and its
# result need.
prepare_rank_error <- function(x, y, k, fractions, metric, neighbours, n_jobs, embedding_metric, items, progress,
                               align) {
    check_jobs(n_jobs)
    if (!is.logical(progress) || length(progress) != 1L || is.na(progress))
        stop("`progress` must be TRUE or FALSE", call. = FALSE)
    metric <- choose_one(metric, "metric", names(metric_codes()))
    embedding_metric <- choose_one(embedding_metric, "embedding_metric", names(metric_codes()))
    neighbours <- choose_one(neighbours, "neighbours", names(neighbour_codes()))
    if (!is.logical(align) || length(align) != 1L || is.na(align))
        stop("`align` must be TRUE or FALSE", call. = FALSE)
    check_shapes(x, y, for_score)
    xside <- as_side(x, "x", metric)
    yside <- as_side(y, "y", embedding_metric)
    n <- xside$n
    if (yside$n != n) {
        unit <- if (xside$layout == coordinates_layout && yside$layout == coordinates_layout) "rows" else "items"
        stop(sprintf("`x` has %d %s and `y` has %d: both must hold one row per item, for the same items",
                     n, unit, yside$n), call. = FALSE)
    }
    check_item_count(n)
    sizes <- choose_sizes(k, fractions, n)
    chosen <- choose_items(items, xside$names, n)
    yside <- match_items(xside, yside, align)
    n_jobs <- choose_jobs(n_jobs, usable_cores(), if (is.null(chosen)) n else max(length(chosen), 1L))
    complete <- if (xside$missing || yside$missing) 0L else 1L
    check_request(xside, yside, complete, sizes$neighbours, chosen, for_score, neighbour_codes()[[neighbours]])
    check_metric(list(x = xside, y = yside))
    list(xside = xside, yside = yside, n = n, sizes = sizes, chosen = chosen, n_jobs = n_jobs, complete = complete,
         neighbours = neighbours)
}

# The scores of a prepared call (prepare_rank_error) as rank_error() returns them.
scores_of <- function(p, score) {
    xside <- p$xside
    yside <- p$yside
    chosen <- p$chosen
    sizes <- p$sizes
    rows <- xside$names
    if (!is.null(chosen) && !is.null(rows)) rows <- rows[chosen]
    dimnames(score) <- list(rows, sizes$labels)
    # What was used: "precomputed" for a matrix or a dist, whatever metric
    # said, with the dist's own method where it has one; for a subset, its
    # positions among the n items.
    structure(score,
              class = c("tovi_scores", "matrix", "array"),
              metric = xside$metric_used,
              embedding_metric = yside$metric_used,
              metric_method = xside$method,
              embedding_metric_method = yside$method,
              items = chosen,
              n_items = p$n,
              neighbours = p$neighbours,
              size_kind = sizes$kind,
              sizes = sizes$values,
              fractions = sizes$fractions)
}

# NULL for every item, else 1-based positions: whole numbers 1 .. n, row
# names of `x` (any order, each item at most once), or a logical mask of n,
# as `x[mask, ]` reads it.
choose_items <- function(items, rows, n) {
    if (is.null(items)) return(NULL)
    if (is.logical(items) && is.null(dim(items))) {
        if (length(items) != n)
            stop(sprintf("`items` is a logical mask of %d values, but there are %d items: a mask needs one per item",
                         length(items), n), call. = FALSE)
        if (anyNA(items)) stop("`items` is a logical mask with NA: each item needs TRUE or FALSE", call. = FALSE)
        return(which(items))
    }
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
        stop("`items` must be positions (whole numbers), row names or a logical mask", call. = FALSE)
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
        n <- as.integer(attr(value, "Size"))
        check_dissimilarities(values, condensed_layout, n, what)
        method <- attr(value, "method")
        return(list(values = values, layout = condensed_layout, dim = 0L, metric = 0L, missing = FALSE,
                    n = n, names = item_names(attr(value, "Labels")), metric_used = "precomputed",
                    method = if (is.character(method) && length(method) == 1L) method else NULL))
    }
    m <- as_item_matrix(value, what)
    if (metric == "precomputed") {
        if (nrow(m) != ncol(m))
            stop(sprintf(paste("`%s` is precomputed: it must be a square matrix of dissimilarities (one row",
                               "and one column per item) or a `dist` object, not %d x %d"),
                         what, nrow(m), ncol(m)), call. = FALSE)
        labelled <- label_matrix(m, column_labels(value, m), what)
        values <- as.double(labelled$m)
        check_dissimilarities(values, square_layout, nrow(m), what)
        if (isTRUE(.Call(C_tovi_looks_like_r, "similarities", values, nrow(m), nrow(m), FALSE)))
            warning(sprintf(paste0("the diagonal of `%s` is the largest entry of every row, as in similarities: ",
                                   "%s = \"precomputed\" expects dissimilarities (small is near; an item is ",
                                   "nearest itself), e.g. 1 - s or max(s) - s"),
                            what, if (what == "x") "metric" else "embedding_metric"), call. = FALSE)
        return(list(values = values, layout = square_layout, dim = 0L, metric = 0L, missing = FALSE,
                    n = nrow(m), names = item_names(labelled$names), metric_used = "precomputed", method = NULL))
    }
    marked <- mark_missing(m, what)
    matrix_hint(m, marked$values, column_labels(value, m), what)
    warn_of_id_columns(colnames(m), marked$values, nrow(m), ncol(m), what)
    list(values = marked$values, layout = coordinates_layout, dim = ncol(m), metric = metric_codes()[[metric]],
         missing = marked$any, n = nrow(m), names = item_names(rownames(m)), metric_used = metric, method = NULL)
}

# Row names that only number the rows in order, "1" to "n" (as a subset of a
# data frame, or as.matrix() of a `dist` without labels, leaves them), are
# R's automatic names, which name nothing; in another order they are names.
item_names <- function(names) {
    if (is.null(names) || identical(names, as.character(seq_along(names)))) NULL else names
}

# The labels of a matrix's columns: its column names, but not the names
# that R gives a data frame's columns when none were read (V1, V2, ... or
# X1, X2, ...), which label nothing.
column_labels <- function(value, m) {
    labels <- colnames(m)
    if (is.data.frame(value) && !is.null(labels) &&
        (identical(labels, paste0("V", seq_along(labels))) || identical(labels, paste0("X", seq_along(labels)))))
        return(NULL)
    labels
}

# A labelled matrix of dissimilarities, its columns in its rows' order by
# their labels: with row and column names both, the columns must be the
# rows' items (refused naming the first that is not, or one given twice);
# with one of them alone, those name the items.
label_matrix <- function(m, columns, what) {
    rows <- rownames(m)
    if (is.null(columns) || identical(columns, rows)) return(list(m = m, names = rows))
    if (is.null(rows)) return(list(m = m, names = columns))
    twice <- columns[duplicated(columns)]
    if (length(twice))
        stop(sprintf("`%s` has the column name \"%s\" twice: each item needs one column", what, twice[[1]]),
             call. = FALSE)
    where <- match(rows, columns)
    if (anyNA(where) || anyDuplicated(rows)) {
        stray <- setdiff(columns, rows)
        stop(sprintf(paste0("`%s` has the column \"%s\", which is not among its row names: a matrix's columns ",
                            "must be named with the items of its rows"), what,
                     if (length(stray)) stray[[1]] else rows[is.na(where)][[1]]), call. = FALSE)
    }
    list(m = m[, where, drop = FALSE], names = rows)
}

# Coordinates that look like a square matrix of dissimilarities (the core's
# rule: column names that are the row names, or symmetric with a zero
# diagonal) warn, naming how a matrix is given; they are scored as given.
matrix_hint <- function(m, values, columns, what) {
    if (nrow(m) != ncol(m)) return(invisible())
    rows <- rownames(m)
    labels_match <- !is.null(rows) && !is.null(columns) && setequal(rows, columns)
    if (!isTRUE(.Call(C_tovi_looks_like_r, "matrix", values, nrow(m), ncol(m), labels_match))) return(invisible())
    warning(sprintf(paste0("`%s` is read as %d items of %d coordinates, but it looks like a matrix of ",
                           "dissimilarities (%s): %s = \"precomputed\" reads it as one"),
                    what, nrow(m), ncol(m),
                    if (labels_match) "its column names are its row names" else "square, symmetric, with a zero diagonal",
                    if (what == "x") "metric" else "embedding_metric"), call. = FALSE)
}

# The core's rule for a matrix of dissimilarities: every entry a finite
# number (only coordinates can be missing, and NA, NaN or an infinity has
# no rank). The first that is not, by rows, is refused, naming it.
check_dissimilarities <- function(values, layout, n, what) {
    at <- .Call(C_tovi_invalid_entry_r, values, as.integer(layout), as.integer(n))
    if (is.null(at)) return(invisible())
    value <- if (layout == condensed_layout) {
        values[[at[[1]] * n - at[[1]] * (at[[1]] + 1) / 2 + at[[2]] - n]]
    } else {
        values[[at[[1]] + (at[[2]] - 1) * n]]
    }
    kind <- if (is.nan(value)) "NaN" else if (is.na(value)) "NA" else if (is.infinite(value)) format(value)
            else "-1e20 (the code of a missing coordinate)"
    where <- if (layout == condensed_layout) sprintf("between items %d and %d", at[[1]], at[[2]])
             else sprintf("at row %d, column %d", at[[1]], at[[2]])
    stop(sprintf(paste("`%s` has %s %s: a matrix of dissimilarities needs a finite number in every entry",
                       "(only coordinates can be missing, and such an entry has no rank)"), what, kind, where),
         call. = FALSE)
}

# Columns read as coordinates that look like item ids (the core's rules:
# named like ids, or a first column of strictly increasing whole numbers),
# in a table that names its columns: a warning, as they are still scored.
warn_of_id_columns <- function(columns, values, n, ncol, what) {
    if (is.null(columns)) return(invisible())
    found <- .Call(C_tovi_id_like_r, as.character(columns), values[seq_len(n)], as.double(ncol))
    if (found$name > 0L) {
        warning(sprintf(paste0("column \"%s\" of `%s` is named like item ids and is read as a coordinate: ",
                               "make it the row names, or leave it out, if it is no coordinate"),
                        columns[[found$name]], what), call. = FALSE)
    } else if (found$first) {
        warning(sprintf(paste0("the first column (\"%s\") of `%s` holds strictly increasing whole numbers, ",
                               "like item ids, and is read as a coordinate: make it the row names, or leave ",
                               "it out, if it is no coordinate"), columns[[1L]], what), call. = FALSE)
    }
    invisible()
}

# The items of an input from its shape alone (a dist's Size, a data
# frame's row count, a matrix's rows), so that more than the core takes
# are refused before anything is copied or converted.
shape_items <- function(value) {
    if (inherits(value, "dist")) {
        size <- attr(value, "Size")
        return(if (is.numeric(size) && length(size) == 1L) as.numeric(size) else NA_real_)
    }
    if (is.data.frame(value)) return(as.numeric(.row_names_info(value, 2L)))
    d <- dim(value)
    if (length(d) >= 1L) as.numeric(d[[1L]]) else NA_real_
}

check_shapes <- function(x, y, purpose) {
    rules <- contract()
    most <- if (purpose == for_quality) rules$quality_max_items else rules$max_items
    for (side in list(list("x", x), list("y", y))) {
        n <- shape_items(side[[2]])
        if (is.na(n) || n <= most) next
        if (purpose == for_quality)
            stop(sprintf("at most %d items keep the quality sums exact, `%s` has %.0f", most, side[[1]], n),
                 call. = FALSE)
        stop(sprintf("at most %d items (2^28 - 1) can be ranked, `%s` has %.0f", most, side[[1]], n), call. = FALSE)
    }
    invisible()
}

# Threads as every tovi host reads them (scikit-learn's n_jobs): NULL or 1
# is one call of the core, a positive count that many threads, -1 every
# usable core, -k all but k - 1; 0 is refused. The count is capped at the
# usable cores and at the items.
check_jobs <- function(n_jobs) {
    if (is.null(n_jobs)) return(invisible())
    if (!is.numeric(n_jobs) || length(n_jobs) != 1L || is.na(n_jobs) || n_jobs != round(n_jobs) ||
        abs(n_jobs) > .Machine$integer.max)
        stop("`n_jobs` must be one whole number of threads (-1 for every core), or NULL", call. = FALSE)
    if (n_jobs == 0)
        stop("`n_jobs` = 0 gives no threads: give 1 or more, -1 for every core, or -k for all but k - 1",
             call. = FALSE)
    invisible()
}

choose_jobs <- function(n_jobs, usable, n) {
    check_jobs(n_jobs)
    if (is.null(n_jobs)) return(1L)
    .C(C_tovi_thread_count, as.double(n_jobs), as.double(usable), as.double(n), threads = integer(1))$threads
}

usable_cores <- function() .C(C_tovi_usable_cores, cores = integer(1))$cores

# The core's limits: the ranking's work stack holds rows of fewer than
# 2^28 items, and a longer row would end the R session, so it is refused
# here; the quality sums stay exact up to their own limit.
check_item_count <- function(n, purpose = for_score) {
    rules <- contract()
    if (purpose == for_quality) {
        if (n < rules$min_quality_items)
            stop(sprintf("the quality measures need at least %d items (rows), `x` and `y` have %d",
                         rules$min_quality_items, n), call. = FALSE)
        if (n > rules$quality_max_items)
            stop(sprintf("at most %d items keep the quality sums exact, `x` has %.0f", rules$quality_max_items, n),
                 call. = FALSE)
        return(invisible())
    }
    if (n < rules$min_items)
        stop(sprintf("at least %d items (rows) are needed, `x` and `y` have %d", rules$min_items, n), call. = FALSE)
    if (n > rules$max_items)
        stop(sprintf("at most %d items (2^28 - 1) can be ranked, `x` and `y` have %.0f", rules$max_items, n),
             call. = FALSE)
    invisible()
}

# Row names are item labels: where both sides have them, they must be the
# same. In another order they are refused, or with align = TRUE `y` is put
# into the order of `x` (rows, and for a matrix of dissimilarities columns
# too); a name that `x` lacks, or one given twice, is refused naming it.
# Without names on both sides, rows pair by position.
match_items <- function(xside, yside, align) {
    xnames <- xside$names
    ynames <- yside$names
    if (!pair_by_name(!is.null(xnames), !is.null(ynames), align) || identical(xnames, ynames)) return(yside)
    for (side in list(list("x", xnames), list("y", ynames))) {
        twice <- side[[2]][duplicated(side[[2]])]
        if (length(twice))
            stop(sprintf("`%s` has the row name \"%s\" twice: items matched by name need distinct names",
                         side[[1]], twice[[1]]), call. = FALSE)
    }
    where <- match(ynames, xnames)
    if (anyNA(where))
        stop(sprintf("the item \"%s\" of `y` is not among the row names of `x`", ynames[is.na(where)][[1]]),
             call. = FALSE)
    if (!align) {
        first <- which(xnames != ynames)[[1]]
        stop(sprintf(paste0("`y` holds the items of `x` in another order (row %d is \"%s\", where `x` has ",
                            "\"%s\"); align = TRUE puts its rows into the order of `x`"),
                     first, ynames[[first]], xnames[[first]]), call. = FALSE)
    }
    order <- match(xnames, ynames)
    n <- yside$n
    if (yside$layout == coordinates_layout) {
        yside$values <- as.double(matrix(yside$values, nrow = n)[order, , drop = FALSE])
    } else {
        full <- if (yside$layout == condensed_layout)
            as.matrix(structure(yside$values, Size = n, Diag = FALSE, Upper = FALSE, class = "dist"))
        else matrix(yside$values, nrow = n)
        yside$values <- as.double(full[order, order])
        yside$layout <- square_layout
    }
    yside$names <- xnames
    yside
}

# The core's pairing rule in R's words: TRUE when both sides have row names
# (matched by name); else the rows pair by position, with a warning where
# one side has names, and align = TRUE with a side without names stops.
# Automatic row names, as a data frame has them unless they were given,
# are no names.
pair_by_name <- function(x_named, y_named, align) {
    found <- .Call(C_tovi_pairing_r, x_named, y_named, align)
    how <- found[[1]]
    unnamed <- found[[2]]
    if (how == 1L) return(TRUE)
    sides <- c("x", "y")
    if (how == 3L)
        stop(sprintf(paste0("`align = TRUE` matches rows by name, but %s: give both sides row names, or leave ",
                            "out `align` to pair rows by position"),
                     if (unnamed == 2L) "neither `x` nor `y` has row names"
                     else sprintf("`%s` has no row names", sides[[unnamed + 1L]])), call. = FALSE)
    if (how == 2L)
        warning(sprintf(paste0("`%s` has row names and `%s` has none: their rows are paired by position, row i ",
                               "with row i (give `%s` the same row names to match them by name)"),
                        sides[[2L - unnamed]], sides[[unnamed + 1L]], sides[[unnamed + 1L]]), call. = FALSE)
    FALSE
}

# What a metric takes badly (correlation over 2 coordinates or fewer)
# warns; what it cannot take the core's request check refuses.
check_metric <- function(sides) {
    for (what in names(sides)) {
        side <- sides[[what]]
        if (side$layout != coordinates_layout) next
        kind <- .Call(C_tovi_metric_degenerate_r, as.integer(side$metric), as.integer(side$dim))
        over <- sprintf("correlation over the %d coordinate%s of `%s`", side$dim, if (side$dim == 1L) "" else "s",
                        what)
        if (kind == "undefined")
            warning(paste0(over, " is undefined: a row of 1 coordinate has no spread, so every dissimilarity is ",
                           "NaN and the ranks are the sort's order alone; \"euclidean\" compares them by distance"),
                    call. = FALSE)
        if (kind == "sign_only")
            warning(sprintf(paste0("%s says little: any two rows of %d coordinates correlate at +1 or -1, so ",
                                   "ties are broken by rounding; \"euclidean\" compares them by distance"),
                            over, side$dim), call. = FALSE)
    }
}

# match.arg's rules (partial names, the first choice by default), with a
# message that names the argument and its choices.
choose_one <- function(value, what, choices) {
    if (identical(value, choices) || (length(value) > 1L && setequal(value, choices))) return(value[[1L]])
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
# that code counts as missing too. Infinite values, and items with no
# coordinate present, are refused.
mark_missing <- function(m, what) {
    values <- as.double(m)
    infinite <- which(is.infinite(values))
    if (length(infinite)) {
        at <- arrayInd(infinite[[1]], dim(m))
        stop(sprintf("`%s` holds an infinite value (item %d, coordinate %d); mark a missing coordinate with NA",
                     what, at[[1]], at[[2]]), call. = FALSE)
    }
    absent <- is.na(values)
    values[absent] <- missing_code()
    absent <- values == missing_code()
    if (any(absent)) {
        empty <- which(rowSums(matrix(absent, nrow = nrow(m))) == ncol(m))
        if (length(empty))
            stop(sprintf("item %d of `%s` has no coordinate present (all missing)", empty[[1]], what),
                 call. = FALSE)
    }
    list(values = values, any = any(absent))
}

# Sizes are counts (k) or fractions of the items; counts are turned into the
# fractions that give the core exactly that count. The core checks them:
# 1 to n - 1 neighbours, each number once.
choose_sizes <- function(k, fractions, n) {
    if (!is.null(k) && !is.null(fractions))
        stop("give the sizes either as counts `k` or as `fractions`, not both", call. = FALSE)
    if (is.null(fractions)) {
        if (is.null(k)) k <- min(contract()$default_k, n - 1L)
        if (!is.numeric(k) || length(k) == 0L || anyNA(k) || any(!is.finite(k)) || any(k != round(k)))
            stop(sprintf("`k` must hold whole numbers from 1 to %d (the number of items less one)", n - 1L),
                 call. = FALSE)
        labels <- paste0("k=", format(k, scientific = FALSE, trim = TRUE))
        refuse_sizes(n, k, labels, for_score)
        k <- as.integer(k)
        return(list(kind = "k", values = k, fractions = count_fractions(n, k), labels = labels, neighbours = k))
    }
    if (!is.numeric(fractions) || length(fractions) == 0L || anyNA(fractions) || any(!is.finite(fractions)))
        stop(sprintf("`fractions` must give 1 to %d neighbours: %d * fraction from 1 up to, not including, %d",
                     n - 1L, n, n), call. = FALSE)
    fractions <- as.double(fractions)
    labels <- paste0("f=", as.character(fractions))
    neighbours <- fraction_neighbours(fractions, n)
    refuse_sizes(n, neighbours, labels, for_score, fractions = TRUE)
    list(kind = "f", values = fractions, fractions = fractions, labels = labels, neighbours = neighbours)
}

# The core's size check, in R's words: for the score 1 to n - 1 neighbours,
# for the quality measures 1 to n - 2 (and max_k there); two sizes with the
# same neighbours are the same column twice, most likely a slip in the list.
refuse_sizes <- function(n, neighbours, labels, purpose, fractions = FALSE, max_k = 0L) {
    found <- size_finding(n, neighbours, purpose, max_k)
    if (is.null(found)) return(invisible())
    quality <- purpose == for_quality
    largest <- if (quality) n - 2L else n - 1L
    if (found$fault %in% c("size_none", "size_too_large", "no_sizes")) {
        if (fractions)
            stop(sprintf("`fractions` must give 1 to %d neighbours: %d * fraction from 1 up to, not including, %d",
                         n - 1L, n, n), call. = FALSE)
        stop(sprintf("`k` must hold whole numbers from 1 to %d (the number of items less %s)", largest,
                     if (quality) "two" else "one"), call. = FALSE)
    }
    if (found$fault == "size_repeated")
        stop(sprintf("sizes %s and %s both take %d neighbours of %d items: give each size once",
                     labels[[found$other]], labels[[found$at]], as.integer(neighbours[[found$at]]), n), call. = FALSE)
    if (found$fault == "max_k")
        stop(sprintf("`max_k` must be one whole number from 1 to %d (the number of items less two)", largest),
             call. = FALSE)
    stop(sprintf("tovi: %s", found$message), call. = FALSE)
}

# The fraction that every host passes for k neighbours out of n items.
count_fractions <- function(n, k) {
    .C(C_tovi_count_fractions, as.integer(n), length(k), as.integer(k), frac = double(length(k)))$frac
}
