# Plots of the quality measures: R_NX(K) with the AUC and 0 (a random
# embedding) marked, T(K) and C(K) beside what a random embedding scores,
# legends below the panels, clear of the curves; and per-item maps that
# share a colour scale only when they show the same measure at the same k.

# What a random embedding of n items scores on average, for K = 1 .. max_k,
# from the core's tovi_quality_random: T = C = 1 - (n - 1 - K)(n - K) /
# ((n - 1)(2n - 3K - 1)) for 2K < n and (n - 1 - K) / (n - 1) beyond;
# Q_NX = K / (n - 1); R_NX = LCMC = 0.
random_curves <- function(n, max_k) {
    if (max_k < 1 || max_k > n - 2)
        stop(sprintf("no random baseline for n = %d, max_k = %d: K runs from 1 to n - 2", n, max_k), call. = FALSE)
    out <- .C(C_tovi_quality_random_r, as.integer(n), as.integer(max_k),
              curves = rep(NaN, length(quality_curve_names) * max_k), auc = double(1), NAOK = TRUE)
    if (is.nan(out$curves[[1L]])) stop(sprintf("no random baseline for n = %d", n), call. = FALSE)
    data.frame(K = seq_len(max_k), matrix(out$curves, nrow = max_k, dimnames = list(NULL, quality_curve_names)))
}

random_style <- list(col = "grey45", lty = 3, lwd = 1.5)

# The K drawn of T and C: below n/2 by default, where T and C mean what
# they say (beyond it the normaliser changes and both fall towards 0 for
# any embedding); up to max_k when given.
tc_range <- function(result, max_k) {
    last <- if (is.null(max_k)) (result$n - 1L) %/% 2L else max_k
    seq_len(min(last, nrow(result$curves)))
}

# What plot draws, for the tests to read: the lines of each panel (x, y,
# colour, style) and the legends' entries.
quality_plot_plan <- function(results, names, max_k) {
    if (!is.null(max_k) && (!is.numeric(max_k) || length(max_k) != 1L || is.na(max_k) || max_k != round(max_k) ||
                            max_k < 1))
        stop("`max_k` must be one whole number of neighbours from 1", call. = FALSE)
    colours <- hcl.colors(max(3L, length(results)), "Dark 3")[seq_along(results)]
    rnx <- lapply(seq_along(results), function(i) {
        r <- results[[i]]
        list(x = r$curves$K, y = r$curves$r_nx, col = colours[[i]], lty = 1)
    })
    tc <- unlist(lapply(seq_along(results), function(i) {
        K <- tc_range(results[[i]], max_k)
        curves <- results[[i]]$curves[K, ]
        list(list(x = K, y = curves$trustworthiness, col = colours[[i]], lty = 1),
             list(x = K, y = curves$continuity, col = colours[[i]], lty = 2))
    }), recursive = FALSE)
    sizes <- sort(unique(vapply(results, function(r) r$n, integer(1))))
    random <- lapply(sizes, function(n) {
        K <- seq_len(max(vapply(Filter(function(r) r$n == n, results), function(r) length(tc_range(r, max_k)),
                                integer(1))))
        c(list(x = K, y = random_curves(n, length(K))$trustworthiness), random_style)
    })
    auc <- unname(vapply(results, function(r) if (is.null(r$auc)) NA_real_ else r$auc, numeric(1)))
    random_names <- if (length(sizes) == 1L) "random embedding" else sprintf("random embedding, n=%d", sizes)
    list(rnx = rnx, tc = tc, random = random, colours = colours,
         rnx_legend = c(ifelse(is.na(auc), names, sprintf("%s (AUC %.3f)", names, auc)), "random embedding (0)"),
         tc_legend = c(names, random_names, "trustworthiness T", "continuity C"))
}

draw_lines <- function(curve) lines(curve$x, curve$y, col = curve$col, lty = curve$lty, lwd = if (is.null(curve$lwd)) 2 else curve$lwd)

# R_NX(K) on a log K axis, one line per embedding with its AUC and 0 (a
# random embedding) dotted; then T(K) solid and C(K) dashed with a random
# embedding's T and C dotted. Further tovi_quality objects in ... are drawn
# alongside; names labels them.
plot.tovi_quality <- function(x, ..., names = NULL, embedding = NULL, measure = "trustworthiness", size = 1L,
                              max_k = NULL) {
    if (!is.null(embedding)) return(invisible(quality_map(list(embedding), list(x), measure = measure, size = size,
                                                          names = names)))
    results <- c(list(x), Filter(function(o) inherits(o, "tovi_quality"), list(...)))
    for (r in results) no_subset_curves(r)
    if (is.null(names)) names <- if (length(results) == 1L) "embedding" else paste("embedding", seq_along(results))
    plan <- quality_plot_plan(results, names, max_k)
    old <- par(no.readonly = TRUE)
    on.exit(par(old))
    rows <- ceiling(max(length(plan$rnx_legend), length(plan$tc_legend)) / 2)
    layout(matrix(1:4, nrow = 2L, byrow = TRUE), heights = c(1, lcm(0.55 * rows + 0.4)))
    par(mar = c(4.2, 4.2, 3, 1))
    k_max <- max(vapply(results, function(r) nrow(r$curves), integer(1)))
    plot(NA, xlim = c(1, k_max), ylim = range(c(0, unlist(lapply(plan$rnx, `[[`, "y"))), finite = TRUE), log = "x",
         xlab = "K (neighbours, log scale)", ylab = "R_NX(K)", main = "Neighbours kept beyond chance")
    abline(h = 0, col = random_style$col, lty = random_style$lty, lwd = random_style$lwd)
    for (curve in plan$rnx) draw_lines(curve)
    tc_x <- unlist(lapply(plan$tc, `[[`, "x"))
    plot(NA, xlim = c(1, max(tc_x)), ylim = range(c(unlist(lapply(c(plan$tc, plan$random), `[[`, "y")))),
         log = "x", xlab = "K (neighbours, log scale)", ylab = "T(K), C(K)", main = "Trustworthiness and continuity")
    for (curve in plan$random) draw_lines(curve)
    for (curve in plan$tc) draw_lines(curve)
    n_random <- length(plan$random)
    par(mar = c(0, 4.2, 0, 1))
    plot.new()
    legend("top", plan$rnx_legend, col = c(plan$colours, random_style$col),
           lty = c(rep(1, length(results)), random_style$lty), lwd = c(rep(2, length(results)), random_style$lwd),
           bty = "n", ncol = 2L, cex = 0.85)
    plot.new()
    legend("top", plan$tc_legend, col = c(plan$colours, rep(random_style$col, n_random), "grey20", "grey20"),
           lty = c(rep(1, length(results)), rep(random_style$lty, n_random), 1, 2),
           lwd = c(rep(2, length(results)), rep(random_style$lwd, n_random), 2, 2), bty = "n", ncol = 2L, cex = 0.85)
    invisible(x)
}

# Each embedding's items coloured by a per-item measure at one size k,
# items without a value as grey crosses, each with a colour key. The panels
# share one scale and one key only when they show the same measure at the
# same k; else each has its own (same_scale = TRUE refuses that instead).
# Returns what it drew: the k and colour range of each panel, whether the
# scale is shared, and each item's colour.
quality_map <- function(embeddings, results, measure = "trustworthiness", size = 1L, names = NULL, k = NULL,
                        same_scale = NULL) {
    if (length(embeddings) != length(results))
        stop("give one tovi_quality result per embedding", call. = FALSE)
    if (!measure %in% quality_item_names)
        stop(sprintf("unknown measure \"%s\": use one of %s", measure, quote_all(quality_item_names)), call. = FALSE)
    if (is.null(names)) names <- if (is.null(base::names(embeddings))) paste("embedding", seq_along(embeddings)) else base::names(embeddings)
    columns <- vapply(seq_along(results), function(i) {
        r <- results[[i]]
        if (is.null(r$per_item)) stop(sprintf("%s: no per-item measures: compute them with `k`", names[[i]]),
                                      call. = FALSE)
        available <- colnames(r$per_item[[measure]])
        # `size` is a column number or its name ("k=20"), as for the scores' plot.
        wanted <- if (!is.null(k)) paste0("k=", k) else if (is.character(size)) size else available[size]
        if (is.na(wanted) || !wanted %in% available)
            stop(sprintf("%s: no %s at %s; sizes computed: %s", names[[i]], measure,
                         if (is.null(k)) sprintf("size %s", size) else wanted, quote_all(available)), call. = FALSE)
        wanted
    }, character(1))
    values <- lapply(seq_along(results), function(i) results[[i]]$per_item[[measure]][, columns[[i]]])
    one_size <- length(unique(columns)) == 1L
    if (isTRUE(same_scale) && !one_size)
        stop(sprintf("one colour scale compares one measure at one k, but the panels show %s %s: give one `k`, or same_scale = FALSE for a scale per panel",
                     measure, paste(sprintf("%s at %s", names, columns), collapse = ", ")), call. = FALSE)
    shared <- if (is.null(same_scale)) one_size else isTRUE(same_scale)
    zlims <- lapply(values, value_range)
    if (shared) zlims <- rep(list(range(unlist(zlims))), length(values))
    palette <- hcl.colors(64L, "viridis")
    colours <- lapply(seq_along(values), function(i) scale_colours(values[[i]], zlims[[i]], palette))

    old <- par(no.readonly = TRUE)
    on.exit(par(old))
    m <- length(embeddings)
    cells <- if (shared) seq_len(m + 1L) else seq_len(2L * m)
    widths <- if (shared) c(rep(1, m), lcm(3)) else rep(list(1, lcm(3)), m)
    layout(matrix(cells, nrow = 1L), widths = unlist(widths))
    for (i in seq_len(m)) {
        e <- scored_rows(as.matrix(embeddings[[i]]), rownames(results[[i]]$per_item[[measure]]), results[[i]]$items,
                         results[[i]]$n, length(values[[i]]))
        par(mar = c(4.5, 3, 4, 1))
        plot(e[, 1L], e[, 2L], type = "n", asp = 1, xlab = "", ylab = "",
             main = sprintf("%s: %s, %s", names[[i]], measure, columns[[i]]))
        draw_map_points(e, values[[i]], colours[[i]], cex = 0.5)
        if (!shared) draw_colour_key(zlims[[i]], palette, sprintf("%s\n%s", measure, columns[[i]]), sum(is.na(values[[i]])))
    }
    if (shared)
        draw_colour_key(zlims[[1L]], palette, sprintf("%s\n%s", measure, columns[[1L]]),
                        sum(vapply(values, function(v) sum(is.na(v)), integer(1))))
    invisible(list(zlim = if (shared) zlims[[1L]] else zlims, sizes = columns, shared = shared, colours = colours))
}
