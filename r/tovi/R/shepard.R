# The Shepard diagram: how the dissimilarities of y follow those of x, pair
# by pair, computed by the extension's tovi_shepard inside the package's
# library; print() shows the figures and plot() the diagram as a 2-D
# histogram of the pairs with the line of the best scale.

shepard_figure_names <- c("normalized_stress", "scale_normalized_stress", "scale", "pearson_r", "spearman_rho")

shepard_limits <- function() .C(C_tovi_shepard_limits_r, limits = double(2))$limits

shepard <- function(x, y,
                    metric = c("euclidean", "sqeuclidean", "correlation", "inner", "cosine", "manhattan",
                               "chebyshev", "precomputed"),
                    embedding_metric = metric, max_pairs = NULL, seed = 0, n_jobs = 1L, align = FALSE,
                    bins = 100L, progress = FALSE) {
    check_jobs(n_jobs)
    for (flag in c("align", "progress")) {
        v <- get(flag)
        if (!is.logical(v) || length(v) != 1L || is.na(v)) stop(sprintf("`%s` must be TRUE or FALSE", flag), call. = FALSE)
    }
    limits <- shepard_limits()
    if (is.null(max_pairs)) max_pairs <- limits[[1L]]
    if (!is.numeric(max_pairs) || length(max_pairs) != 1L || is.na(max_pairs) || max_pairs != round(max_pairs) ||
        max_pairs < 0 || max_pairs > limits[[2L]])
        stop(sprintf("`max_pairs` must be one whole number from 0 (no Spearman's rho) to %.0f", limits[[2L]]),
             call. = FALSE)
    if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || seed != round(seed) || seed < 0 || seed >= 2^53)
        stop("`seed` must be one whole number from 0 to 2^53 - 1", call. = FALSE)
    if (!is.numeric(bins) || length(bins) != 1L || is.na(bins) || bins != round(bins) || bins < 0 || bins > 1024)
        stop("`bins` must be one whole number from 0 (no histogram) to 1024", call. = FALSE)
    metric <- choose_one(metric, "metric", names(metric_codes()))
    embedding_metric <- choose_one(embedding_metric, "embedding_metric", names(metric_codes()))
    xside <- as_side(x, "x", metric)
    yside <- as_side(y, "y", embedding_metric)
    n <- xside$n
    if (yside$n != n)
        stop(sprintf("`x` has %d rows and `y` has %d: both must hold one row per item, for the same items",
                     n, yside$n), call. = FALSE)
    check_item_count(n, for_score)
    yside <- match_items(xside, yside, align)
    n_jobs <- choose_jobs(n_jobs, usable_cores(), n)
    complete <- if (xside$missing || yside$missing) 0L else 1L
    check_request(xside, yside, complete, 1, NULL, for_score, nbhd = neighbour_codes()[["near"]])
    bins <- as.integer(bins)
    out <- .C(C_tovi_shepard_r,
              xside$values, xside$layout, as.integer(xside$dim), as.integer(xside$metric),
              yside$values, yside$layout, as.integer(yside$dim), as.integer(yside$metric),
              as.integer(n), complete, as.integer(min(n_jobs, n)), as.double(max_pairs), as.double(seed), bins,
              progress, figures = double(13), counts = double(max(1L, bins * bins)), status = integer(1),
              NAOK = TRUE)
    if (out$status == 1L)
        stop("tovi_shepard could not obtain its working memory (Spearman's rho holds 16 bytes a pair: lower `max_pairs`)",
             call. = FALSE)
    if (out$status == 2L) {
        .Call(C_tovi_r_interrupt)
        stop("tovi: interrupted; the computation was stopped", call. = FALSE)
    }
    if (out$status != 0L) stop(sprintf("tovi_shepard refused the request (status %d)", out$status), call. = FALSE)
    f <- out$figures
    result <- structure(list(normalized_stress = f[[1L]], scale_normalized_stress = f[[2L]], scale = f[[3L]],
                             pearson_r = f[[4L]], spearman_rho = f[[5L]], pairs = f[[6L]], left_out = f[[7L]],
                             spearman_pairs = f[[8L]], spearman_sampled = f[[9L]] != 0,
                             histogram = if (bins > 0L) matrix(out$counts, nrow = bins) else NULL,
                             x_edges = if (bins > 0L) seq(f[[10L]], f[[11L]], length.out = bins + 1L) else NULL,
                             y_edges = if (bins > 0L) seq(f[[12L]], f[[13L]], length.out = bins + 1L) else NULL,
                             x_range = f[10:11], y_range = f[12:13],
                             n = n, metric = metric, embedding_metric = embedding_metric),
                        class = "tovi_shepard")
    if (result$left_out > 0)
        warning(sprintf("%.0f of %.0f pairs have a NaN or infinite dissimilarity and are left out of every figure",
                        result$left_out, result$left_out + result$pairs), call. = FALSE)
    result
}

print.tovi_shepard <- function(x, ...) {
    sample <- if (x$spearman_sampled) sprintf(" (rho over a sample of %.0f pairs)", x$spearman_pairs) else ""
    cat(sprintf("tovi Shepard diagram of %d items, %.0f pairs, %s / %s%s\n", x$n, x$pairs, x$metric,
                x$embedding_metric, sample))
    if (x$left_out > 0) cat(sprintf("%.0f pairs left out (NaN or infinite dissimilarity)\n", x$left_out))
    figures <- unlist(x[shepard_figure_names])
    print(data.frame(figure = names(figures), value = signif(figures, 6), row.names = NULL), row.names = FALSE)
    invisible(x)
}

# The density of the pairs over (d_X, d_Y) as a 2-D histogram (a log colour
# scale, empty cells blank) with its colour key, and the line of the best
# scale, d_Y = d_X / scale.
plot.tovi_shepard <- function(x, main = "Shepard diagram", ...) {
    if (is.null(x$histogram) || sum(x$histogram) == 0)
        stop("no histogram to draw: the call had bins = 0, or no pair with finite dissimilarities", call. = FALSE)
    counts <- x$histogram
    shown <- log10(counts)
    shown[counts == 0] <- NA
    palette <- hcl.colors(64L, "viridis")
    top <- max(shown, na.rm = TRUE)
    zlim <- c(0, max(top, 1e-9))
    old <- par(no.readonly = TRUE)
    on.exit(par(old))
    graphics::layout(matrix(1:2, nrow = 1L), widths = c(5, 1))
    par(mar = c(4.5, 4.5, 4, 1))
    image(x$x_edges, x$y_edges, shown, col = palette, zlim = zlim, useRaster = TRUE,
          xlab = expression("reference dissimilarity " * d[X]), ylab = expression("embedding dissimilarity " * d[Y]),
          main = sprintf("%s, %.0f pairs\nstress %.3g, scaled %.3g, r %.3f, rho%s %.3f", main, x$pairs,
                         x$normalized_stress, x$scale_normalized_stress, x$pearson_r,
                         if (x$spearman_sampled) " (sample)" else "", x$spearman_rho), ...)
    if (is.finite(x$scale) && x$scale != 0) {
        abline(a = 0, b = 1 / x$scale, col = "red", lwd = 2)
        legend("topleft", sprintf("best scale: d_Y = d_X / %.3g", x$scale), col = "red", lwd = 2, bg = "white")
    }
    par(mar = c(4.5, 1, 4, 4))
    levels <- seq(zlim[[1L]], zlim[[2L]], length.out = 65L)
    image(1, levels, matrix(levels, nrow = 1L), col = palette, axes = FALSE, xlab = "", ylab = "",
          main = "pairs", useRaster = TRUE)
    ticks <- unique(floor(seq(0, zlim[[2L]], length.out = min(5L, floor(zlim[[2L]]) + 2L))))
    axis(4, at = ticks, labels = format(10^ticks, big.mark = ",", scientific = FALSE), las = 1)
    invisible(x)
}
