# quality(x, y, sample = m, seed = s): the curves and figures estimated
# from a simple random sample of the items, with standard errors, by the
# extension's tovi_quality_sample. The draw is the core's
# (tovi_sample_items), so a seed gives the same items in every host.

# What does not go with a sample, before anything is read.
check_sample_options <- function(sample, seed, items, labels) {
    if (!is.numeric(sample) || length(sample) != 1L || is.na(sample) || sample != round(sample))
        stop("`sample` must be one whole number of items", call. = FALSE)
    if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || seed != round(seed) || seed < 0 || seed >= 2^53)
        stop("`seed` must be one whole number from 0 to 2^53 - 1", call. = FALSE)
    if (!is.null(items)) stop("`sample` draws the items itself: give `items` or `sample`, not both", call. = FALSE)
    if (!is.null(labels))
        stop("`sample` does not estimate the neighbourhood hit: give `labels` without `sample`", call. = FALSE)
}

# The result of a sampled call, as quality() returns it, with curves_se,
# scalars_se, auc_se and sample (the sampled items: names, or positions).
quality_from_sample <- function(xside, yside, complete, k, max_k, n_jobs, progress, sample, seed) {
    n <- xside$n
    found <- .Call(C_tovi_check_sample_r, as.double(n), as.double(sample), 1L)
    if (!is.null(found)) stop(sprintf("`sample = %.0f`: %s", sample, found$message), call. = FALSE)
    drawn <- .Call(C_tovi_sample_items_r, as.double(n), as.double(sample), as.double(seed))
    m <- length(drawn)
    nk <- length(k)
    rules <- contract()
    out <- .C(C_tovi_quality_sample_r,
              xside$values, xside$layout, as.integer(xside$dim), as.integer(xside$metric),
              yside$values, yside$layout, as.integer(yside$dim), as.integer(yside$metric),
              as.integer(n), complete, as.integer(min(n_jobs, m)), max_k, if (nk) k else 1L, nk,
              drawn - 1L, m, progress,
              curves = double(rules$quality_curves * max_k), curves_se = double(rules$quality_curves * max_k),
              scalars = double(length(quality_scalar_names)), scalars_se = double(length(quality_scalar_names)),
              per_item = double(max(1L, m * rules$quality_per_item * nk)),
              status = integer(1), NAOK = TRUE)
    if (out$status == 1L) stop("tovi_quality_sample could not obtain its working memory", call. = FALSE)
    if (out$status == 2L) {
        .Call(C_tovi_r_interrupt)
        stop("tovi: interrupted; the computation was stopped", call. = FALSE)
    }
    if (out$status != 0L) stop(sprintf("tovi_quality_sample refused the request (status %d)", out$status), call. = FALSE)
    frame <- function(values) data.frame(K = seq_len(max_k),
                                         matrix(values, nrow = max_k, dimnames = list(NULL, quality_curve_names)))
    rows <- if (is.null(xside$names)) NULL else xside$names[drawn]
    per_item <- NULL
    tied <- NULL
    if (nk) {
        per_item <- per_item_at_k(out$per_item, m, k, rows)
        tied <- tied_at_k(per_item, k)
    }
    whole <- max_k == n - 2L
    structure(list(curves = frame(out$curves), curves_se = frame(out$curves_se),
                   auc = if (whole) out$scalars[[1L]] else NULL,
                   auc_se = if (whole) out$scalars_se[[1L]] else NULL,
                   scalars = stats::setNames(out$scalars, quality_scalar_names),
                   scalars_se = stats::setNames(out$scalars_se, quality_scalar_names),
                   tied = tied, items = NULL, sample = if (is.null(rows)) drawn else rows,
                   per_item = per_item,
                   n = n, k = k, metric = xside$metric_used, embedding_metric = yside$metric_used,
                   metric_method = xside$method, embedding_metric_method = yside$method,
                   hits = NULL, labelled = NULL),
              class = "tovi_quality")
}
