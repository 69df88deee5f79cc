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
                    progress = FALSE, labels = NULL, ...) {
    no_further_arguments(...)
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
    rules <- contract()
    out <- .C(C_tovi_quality_r,
              xside$values, xside$layout, as.integer(xside$dim), as.integer(xside$metric),
              yside$values, yside$layout, as.integer(yside$dim), as.integer(yside$metric),
              as.integer(n), complete, as.integer(min(n_jobs, n)), max_k, if (nk) k else 1L, nk,
              if (length(chosen)) chosen - 1L else 0L, if (is.null(chosen)) -1L else length(chosen),
              progress,
              curves = double(rules$quality_curves * max_k), auc = double(1),
              scalars = double(length(quality_scalar_names)),
              per_item = double(max(1L, nrow * rules$quality_per_item * nk)),
              if (is.null(codes)) 0L else codes, as.integer(!is.null(codes)),
              hit_curves = double(2L * max_k), hit_per_item = double(max(1L, nrow * 2L * nk)),
              hits = double(2L * max_k), labelled = integer(1),
              status = integer(1), NAOK = TRUE)
    if (out$status == 100L)
        stop("`labels`: no item has a label, so there is no neighbourhood hit to count", call. = FALSE)
    if (out$status == 1L) stop("tovi_quality could not obtain its working memory", call. = FALSE)
    if (out$status == 2L) {
        # R's own interrupt, which error handlers let through; an error
        # only if the interrupt is resumed, as there is no result.
        .Call(C_tovi_r_interrupt)
        stop("tovi: interrupted; the computation was stopped", call. = FALSE)
    }
    if (out$status != 0L) stop(sprintf("tovi_quality refused the request (status %d)", out$status), call. = FALSE)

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
    cat(sprintf("tovi quality measures of %d items, %s metric; curves for K = 1 .. %d; AUC of R_NX: %s\n",
                x$n, metric_label(x$metric, x$metric_method), nrow(x$curves), auc))
    print(summary(x))
    invisible(x)
}

no_subset_curves <- function(result) {
    if (is.null(result$curves))
        stop("no curves: only some items were scored, and the curves are sums over all items", call. = FALSE)
}

summary.tovi_quality <- function(object, k = NULL, ...) {
    no_subset_curves(object)
    if (is.null(k)) k <- if (length(object$k)) object$k else min(10L, nrow(object$curves))
    k <- k[k <= nrow(object$curves)]
    rows <- object$curves[k, c("K", "trustworthiness", "continuity", "r_nx"), drop = FALSE]
    rownames(rows) <- NULL
    structure(list(at = rows, auc = object$auc, scalars = object$scalars), class = "summary.tovi_quality")
}

print.summary.tovi_quality <- function(x, ...) {
    print(format(x$at, digits = 4), row.names = FALSE)
    cat(sprintf("AUC of R_NX over log K: %s\n", if (is.null(x$auc)) "none" else format(round(x$auc, 4))))
    s <- x$scalars
    if (!is.null(s) && !is.nan(s[["k_max"]]))
        cat(sprintf("mean R_NX %s, K_max %d, Q_local %s, Q_global %s\n", format(round(s[["mean_r_nx"]], 4)),
                    as.integer(s[["k_max"]]), format(round(s[["q_local"]], 4)), format(round(s[["q_global"]], 4))))
    invisible(x)
}

# R_NX(K) on a log K axis, one line per embedding with its AUC in the
# legend and 0 (a random embedding) dotted; then T(K) solid and C(K) dashed.
# Further tovi_quality objects in ... are drawn alongside; names labels them.
plot.tovi_quality <- function(x, ..., names = NULL, embedding = NULL, measure = "trustworthiness", size = 1L) {
    if (!is.null(embedding)) return(quality_map(list(embedding), list(x), measure = measure, size = size))
    results <- c(list(x), Filter(function(o) inherits(o, "tovi_quality"), list(...)))
    for (r in results) no_subset_curves(r)
    if (is.null(names)) names <- if (length(results) == 1L) "embedding" else paste("embedding", seq_along(results))
    colours <- hcl.colors(max(3L, length(results)), "Dark 3")[seq_along(results)]
    old <- par(mfrow = c(1L, 2L))
    on.exit(par(old))
    k_max <- max(vapply(results, function(r) nrow(r$curves), integer(1)))
    rnx <- unlist(lapply(results, function(r) r$curves$r_nx))
    plot(NA, xlim = c(1, k_max), ylim = range(c(0, rnx), finite = TRUE), log = "x",
         xlab = "K (neighbours, log scale)", ylab = "R_NX(K)", main = "Neighbours kept beyond chance")
    abline(h = 0, lty = 3, col = "grey50")
    labels <- character(0)
    for (i in seq_along(results)) {
        lines(results[[i]]$curves$K, results[[i]]$curves$r_nx, col = colours[[i]], lwd = 2)
        auc <- results[[i]]$auc
        labels[[i]] <- if (is.null(auc)) names[[i]] else sprintf("%s (AUC %.3f)", names[[i]], auc)
    }
    legend("bottomleft", c(labels, "random (0)"), col = c(colours, "grey50"), lty = c(rep(1, length(results)), 3),
           lwd = c(rep(2, length(results)), 1), bty = "n")
    tc <- unlist(lapply(results, function(r) c(r$curves$trustworthiness, r$curves$continuity)))
    plot(NA, xlim = c(1, k_max), ylim = range(tc, finite = TRUE), log = "x",
         xlab = "K (neighbours, log scale)", ylab = "T(K), C(K)", main = "Trustworthiness and continuity")
    for (i in seq_along(results)) {
        lines(results[[i]]$curves$K, results[[i]]$curves$trustworthiness, col = colours[[i]], lwd = 2)
        lines(results[[i]]$curves$K, results[[i]]$curves$continuity, col = colours[[i]], lwd = 2, lty = 2)
    }
    legend("bottomleft", c(names, "trustworthiness", "continuity"), col = c(colours, "black", "black"),
           lty = c(rep(1, length(results)), 1, 2), bty = "n")
    invisible(x)
}

# Each embedding's items coloured by a per-item measure at one size, every
# panel on the same colour scale.
quality_map <- function(embeddings, results, measure = "trustworthiness", size = 1L, names = NULL) {
    if (length(embeddings) != length(results))
        stop("give one tovi_quality result per embedding", call. = FALSE)
    values <- lapply(results, function(r) {
        if (is.null(r$per_item)) stop("no per-item measures: compute them with `k`", call. = FALSE)
        if (!measure %in% quality_item_names)
            stop(sprintf("unknown measure \"%s\": use one of %s", measure, quote_all(quality_item_names)),
                 call. = FALSE)
        r$per_item[[measure]][, size]
    })
    zlim <- range(unlist(values), finite = TRUE)
    palette <- hcl.colors(64L, "viridis")
    if (is.null(names)) names <- if (is.null(base::names(embeddings))) paste("embedding", seq_along(embeddings)) else base::names(embeddings)
    old <- par(mfrow = c(1L, length(embeddings)))
    on.exit(par(old))
    for (i in seq_along(embeddings)) {
        e <- scored_rows(as.matrix(embeddings[[i]]), rownames(results[[i]]$per_item[[measure]]), results[[i]]$items,
                         results[[i]]$n, length(values[[i]]))
        step <- if (diff(zlim) > 0) (values[[i]] - zlim[[1L]]) / diff(zlim) else rep(0.5, length(values[[i]]))
        plot(e[, 1L], e[, 2L], col = palette[1L + floor(step * 63)], pch = 19, cex = 0.5, asp = 1,
             xlab = "", ylab = "", main = sprintf("%s: %s, %s", names[[i]], measure,
                                                    colnames(results[[i]]$per_item[[measure]])[[size]]))
    }
    invisible(zlim)
}
