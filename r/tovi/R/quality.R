# The quality measures over the same ranking as rank_error: checked here,
# computed by the extension's tovi_quality inside the package's library.

# The names of the curves and of the per-item measures, in the core's
# order (as many as contract()$quality_curves and $quality_per_item).
quality_curve_names <- c("trustworthiness", "continuity", "q_nx", "r_nx", "lcmc", "mrre_false", "mrre_lost")
quality_item_names <- c("trustworthiness", "continuity", "q_nx", "rank_error", "tied")
# The figures of the whole curves, in the core's order (TOVI_QUALITY_SCALARS).
quality_scalar_names <- c("auc", "mean_r_nx", "k_max", "q_local", "q_global")

quality.default <- function(x, y, k = NULL,
                    metric = c("euclidean", "sqeuclidean", "correlation", "inner", "cosine", "manhattan",
                               "chebyshev", "precomputed"),
                    n_jobs = 1L, max_k = NULL, embedding_metric = metric, align = FALSE, items = NULL,
                    progress = FALSE, labels = NULL, sample = NULL, seed = 1, ...) {
    no_further_arguments(...)
    if (!is.null(sample)) check_sample_options(sample, seed, items, labels)
    if (is_embedding_list(y)) {
        if (!is.null(sample)) {
            # A sample is drawn per call: each embedding its own.
            names <- embedding_names(y)
            results <- lapply(seq_along(y), function(e)
                for_embedding(names[[e]], quality.default(x, y[[e]], k = k, metric = metric, n_jobs = n_jobs,
                                                          max_k = max_k, embedding_metric = embedding_metric,
                                                          align = align, progress = progress, sample = sample,
                                                          seed = seed)))
            names(results) <- names(y)
            return(results)
        }
        return(quality_of_embeddings(x, y, k = k, metric = metric, n_jobs = n_jobs, max_k = max_k,
                                     embedding_metric = embedding_metric, align = align, items = items,
                                     progress = progress, labels = labels))
    }
    p <- prepare_quality(x, y, k, metric, n_jobs, max_k, embedding_metric, align, items, progress, labels)
    if (!is.null(sample))
        return(quality_from_sample(p$xside, p$yside, p$complete, p$k, p$max_k, p$n_jobs, progress, sample, seed))
    xside <- p$xside
    yside <- p$yside
    chosen <- p$chosen
    codes <- p$codes
    nk <- p$nk
    rules <- contract()
    out <- .C(C_tovi_quality_r,
              xside$values, xside$layout, as.integer(xside$dim), as.integer(xside$metric),
              yside$values, yside$layout, as.integer(yside$dim), as.integer(yside$metric),
              as.integer(p$n), p$complete, as.integer(min(p$n_jobs, p$n)), p$max_k, if (nk) p$k else 1L, nk,
              if (length(chosen)) chosen - 1L else 0L, if (is.null(chosen)) -1L else length(chosen),
              progress,
              curves = double(rules$quality_curves * p$max_k), auc = double(1),
              scalars = double(length(quality_scalar_names)),
              per_item = double(max(1L, p$nrow * rules$quality_per_item * nk)),
              if (is.null(codes)) 0L else codes, as.integer(!is.null(codes)),
              hit_curves = double(2L * p$max_k), hit_per_item = double(max(1L, p$nrow * 2L * nk)),
              hits = double(2L * p$max_k), labelled = integer(1),
              status = integer(1), NAOK = TRUE)
    stop_for_quality_status(out$status)
    quality_of(p, out)
}

# Every check of quality() for one embedding, and what its call and its
# result need.
prepare_quality <- function(x, y, k, metric, n_jobs, max_k, embedding_metric, align, items, progress, labels) {
    check_jobs(n_jobs)
    if (!is.logical(progress) || length(progress) != 1L || is.na(progress))
        stop("`progress` must be TRUE or FALSE", call. = FALSE)
    if (!is.logical(align) || length(align) != 1L || is.na(align))
        stop("`align` must be TRUE or FALSE", call. = FALSE)
    metric <- choose_one(metric, "metric", names(metric_codes()))
    embedding_metric <- choose_one(embedding_metric, "embedding_metric", names(metric_codes()))
    check_shapes(x, y, for_quality)
    xside <- as_side(x, "x", metric)
    yside <- as_side(y, "y", embedding_metric)
    n <- xside$n
    if (yside$n != n)
        stop(sprintf("`x` has %d rows and `y` has %d: both must hold one row per item, for the same items",
                     n, yside$n), call. = FALSE)
    check_item_count(n, for_quality)
    chosen <- choose_items(items, xside$names, n)
    codes <- if (is.null(labels)) NULL else class_codes(labels, xside$names, n)
    yside <- match_items(xside, yside, align)
    n_jobs <- choose_jobs(n_jobs, usable_cores(), if (is.null(chosen)) n else max(length(chosen), 1L))
    # A subset has no curves: its sums need reach only its largest size,
    # so that small windows keep the selection route.
    if (is.null(max_k)) max_k <- if (!is.null(chosen) && length(k) && is.numeric(k)) max(k) else n - 2L
    if (!is.numeric(max_k) || length(max_k) != 1L || is.na(max_k) || max_k != round(max_k))
        stop(sprintf("`max_k` must be one whole number from 1 to %d (the number of items less two)", n - 2L),
             call. = FALSE)
    if (!is.null(k) && (!is.numeric(k) || length(k) == 0L || anyNA(k) || any(!is.finite(k)) || any(k != round(k))))
        stop(sprintf("`k` must hold whole numbers from 1 to %d (the number of items less two)", n - 2L),
             call. = FALSE)
    # The same size check as rank_error's, for 1 to n - 2 neighbours; max_k
    # below 1 is passed as -1, since the core reads 0 as none given.
    refuse_sizes(n, if (is.null(k)) numeric(0) else k, paste0("k=", k), for_quality,
                 max_k = if (max_k < 1) -1L else as.integer(min(max_k, n)))
    if (!is.null(chosen) && is.null(k))
        stop("`items` gives per-item rows only, which need `k`: the curves are sums over all items", call. = FALSE)
    k <- as.integer(k)
    max_k <- as.integer(max_k)
    nk <- length(k)
    nrow <- if (is.null(chosen)) n else length(chosen)

    complete <- if (xside$missing || yside$missing) 0L else 1L
    check_request(xside, yside, complete, k, chosen, for_quality, max_k = max_k)
    check_metric(list(x = xside, y = yside))
    list(xside = xside, yside = yside, n = n, chosen = chosen, codes = codes, n_jobs = n_jobs, max_k = max_k,
         k = k, nk = nk, nrow = nrow, complete = complete)
}

# A refusal or failure that the quality routines report, as an R error.
stop_for_quality_status <- function(status) {
    if (status == 100L)
        stop("`labels`: no item has a label, so there is no neighbourhood hit to count", call. = FALSE)
    if (status == 1L) stop("tovi_quality could not obtain its working memory", call. = FALSE)
    if (status == 2L) {
        # R's own interrupt, which error handlers let through; an error
        # only if the interrupt is resumed, as there is no result.
        .Call(C_tovi_r_interrupt)
        stop("tovi: interrupted; the computation was stopped", call. = FALSE)
    }
    if (status != 0L) stop(sprintf("tovi_quality refused the request (status %d)", status), call. = FALSE)
}

# The result of a prepared call (prepare_quality) from its routine's
# outputs (out: curves, auc, scalars, per_item, hit_curves, hit_per_item,
# hits and labelled, as tovi_quality_r leaves them), as quality() returns it.
quality_of <- function(p, out) {
    xside <- p$xside
    yside <- p$yside
    n <- p$n
    chosen <- p$chosen
    codes <- p$codes
    max_k <- p$max_k
    k <- p$k
    nk <- p$nk
    nrow <- p$nrow
    rules <- contract()
    if (!is.null(codes) && out$labelled < n)
        warning(sprintf("%d of %d items have no label: the neighbourhood hit leaves them out (they count as no one's hit, and their own hits are NA)",
                        n - out$labelled, n), call. = FALSE)
    curves <- NULL
    if (is.null(chosen)) {
        curves <- matrix(out$curves, nrow = max_k, dimnames = list(NULL, quality_curve_names))
        curves <- data.frame(K = seq_len(max_k), curves)
        if (!is.null(codes))
            curves <- cbind(curves, matrix(out$hit_curves, nrow = max_k, dimnames = list(NULL, hit_curve_names)))
    }
    per_item <- NULL
    if (nk) {
        rows <- xside$names
        if (!is.null(chosen) && !is.null(rows)) rows <- rows[chosen]
        values <- array(out$per_item[seq_len(nrow * rules$quality_per_item * nk)],
                        dim = c(nrow, nk, rules$quality_per_item))
        per_item <- lapply(seq_along(quality_item_names), function(m) {
            matrix(values[, , m], nrow = nrow, dimnames = list(rows, paste0("k=", k)))
        })
        names(per_item) <- quality_item_names
        # Ties across a neighbourhood's edge: which items are inside was
        # decided by the order of the rows.
        tied <- stats::setNames(as.integer(colSums(per_item$tied != 0)), paste0("k=", k))
        for (q in seq_along(k)) {
            if (tied[[q]] > 0L)
                warning(sprintf("%s tied neighbours at k = %d: %s values depend on the order of the rows",
                                if (tied[[q]] == 1L) "1 item has" else sprintf("%d items have", tied[[q]]),
                                k[[q]], if (tied[[q]] == 1L) "its" else "their"), call. = FALSE)
        }
        if (!is.null(codes)) {
            hit_values <- array(out$hit_per_item[seq_len(nrow * 2L * nk)], dim = c(nrow, nk, 2L))
            hit_values[is.nan(hit_values)] <- NA
            for (m in seq_along(hit_curve_names))
                per_item[[hit_curve_names[[m]]]] <- matrix(hit_values[, , m], nrow = nrow,
                                                           dimnames = list(rows, paste0("k=", k)))
        }
    }
    scalars <- NULL
    if (is.null(chosen)) scalars <- stats::setNames(out$scalars, quality_scalar_names)
    structure(list(curves = curves,
                   auc = if (is.null(chosen) && max_k == n - 2L) out$auc else NULL,
                   scalars = scalars,
                   tied = if (nk) tied else NULL,
                   items = chosen,
                   per_item = per_item,
                   n = n, k = k, metric = xside$metric_used, embedding_metric = yside$metric_used,
                   metric_method = xside$method, embedding_metric_method = yside$method,
                   hits = if (is.null(codes)) NULL else matrix(out$hits, nrow = max_k,
                                                               dimnames = list(NULL, c("embedding", "reference"))),
                   labelled = if (is.null(codes)) NULL else out$labelled),
              class = "tovi_quality")
}

print.tovi_quality <- function(x, ...) {
    if (is.null(x$curves)) {
        cat(sprintf("tovi quality measures of %d listed items (ranked among %d), %s metric; no curves or AUC for a subset\n",
                    length(x$items), x$n, metric_label(x$metric, x$metric_method)))
        return(invisible(x))
    }
    auc <- if (is.null(x$auc)) "none (curves stop at max_k)" else format(round(x$auc, 4))
    sizes <- if (length(x$k)) sprintf("per item at k = %s", paste(x$k, collapse = ", ")) else "no per-item measures"
    cat(sprintf("tovi quality measures of %d items, %s metric; curves for K = 1 .. %d, %s; AUC of R_NX: %s\n",
                x$n, metric_label(x$metric, x$metric_method), nrow(x$curves), sizes, auc))
    if (!is.null(x$sample))
        cat(sprintf("estimated from a sample of %d items, with standard errors ($curves_se, $scalars_se)\n",
                    length(x$sample)))
    print(summary(x))
    invisible(x)
}

no_subset_curves <- function(result) {
    if (is.null(result$curves))
        stop("no curves: only some items were scored, and the curves are sums over all items", call. = FALSE)
}

# T, C and R_NX at the sizes k (by default the requested ones, else
# min(10, max_k)), and the scalars: the same numbers as Python's
# Quality.summary().
summary.tovi_quality <- function(object, k = NULL, ...) {
    no_subset_curves(object)
    last <- nrow(object$curves)
    if (is.null(k)) {
        k <- object$k[object$k <= last]
        if (!length(k)) k <- min(10L, last)
    } else if (!is.numeric(k) || !length(k) || anyNA(k) || any(k != round(k)) || any(k < 1 | k > last)) {
        stop(sprintf("`k` must hold whole numbers from 1 to %d: the curves run from K = 1 to %d", last, last),
             call. = FALSE)
    }
    columns <- c("K", "trustworthiness", "continuity", "r_nx",
                 intersect("neighbourhood_hit", names(object$curves)))  # with labels
    rows <- object$curves[k, columns, drop = FALSE]
    rownames(rows) <- NULL
    scalars <- object$scalars
    if (is.null(scalars) && !is.null(object$auc)) scalars <- c(auc = object$auc)
    # Short curves have none of the figures: they are left out, as in Python.
    scalars <- scalars[!is.nan(scalars)]
    structure(list(at = rows, auc = object$auc, scalars = scalars), class = "summary.tovi_quality")
}

print.summary.tovi_quality <- function(x, ...) {
    print(format(x$at, digits = 4), row.names = FALSE)
    cat(sprintf("AUC of R_NX over log K: %s\n", if (is.null(x$auc)) "none (the curves stop at max_k)" else format(round(x$auc, 4))))
    s <- x$scalars
    if (all(c("mean_r_nx", "k_max", "q_local", "q_global") %in% names(s)))
        cat(sprintf("mean R_NX %s, K_max %d, Q_local %s, Q_global %s\n", format(round(s[["mean_r_nx"]], 4)),
                    as.integer(s[["k_max"]]), format(round(s[["q_local"]], 4)), format(round(s[["q_global"]], 4))))
    invisible(x)
}
