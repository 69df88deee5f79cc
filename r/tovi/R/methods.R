# print, summary and plot for the result of rank_error().

# A metric as recorded: its name, or "precomputed" with the dist's method.
metric_label <- function(metric, method = NULL) {
    if (is.null(method)) metric else sprintf("%s (%s)", metric, method)
}

describe <- function(x) {
    used <- metric_label(attr(x, "metric"), attr(x, "metric_method"))
    other <- metric_label(attr(x, "embedding_metric"), attr(x, "embedding_metric_method"))
    sprintf("tovi rank error: %d items, %s dissimilarit%s, %s neighbours",
            nrow(x), if (identical(used, other)) used else paste(used, "/", other),
            if (identical(used, other)) "y" else "ies", attr(x, "neighbours"))
}

# The plain score matrix, without the class and the call's settings.
plain_scores <- function(x) {
    m <- unclass(x)
    attributes(m) <- list(dim = dim(x), dimnames = dimnames(x))
    m
}

print.tovi_scores <- function(x, ...) {
    cat(describe(x), "\n", sep = "")
    print(plain_scores(x), ...)
    invisible(x)
}

summary.tovi_scores <- function(object, ...) {
    m <- plain_scores(object)
    # NaN marks a cell without a selected item: it is counted, and left out
    # of the mean and the median.
    per_size <- function(column) {
        kept <- column[!is.nan(column)]
        if (length(kept) == 0L) return(c(NaN, NaN))
        c(mean(kept), median(kept))
    }
    centre <- vapply(seq_len(ncol(m)), function(c) per_size(m[, c]), numeric(2))
    result <- data.frame(mean = centre[1L, ], median = centre[2L, ],
                         "NaN" = colSums(is.nan(m)),
                         row.names = colnames(m), check.names = FALSE)
    structure(result, class = c("summary.tovi_scores", "data.frame"), description = describe(object))
}

print.summary.tovi_scores <- function(x, ...) {
    cat(attr(x, "description"), "\n", sep = "")
    print(structure(x, class = "data.frame", description = NULL), ...)
    invisible(x)
}

plot.tovi_scores <- function(x, embedding = NULL, size = 1L, main = NULL, ...) {
    if (is.null(embedding)) plot_by_size(x, main, ...) else plot_embedding(x, embedding, size, main, ...)
    invisible(x)
}

# Every item's score at every size, with the mean and the median over items.
plot_by_size <- function(x, main, ...) {
    m <- plain_scores(x)
    sizes <- attr(x, "sizes")
    xlab <- if (attr(x, "size_kind") == "k") "neighbourhood size k" else "neighbourhood fraction f"
    if (is.null(main)) main <- describe(x)
    # The legend goes in a wider right margin, clear of the points.
    old <- par(mar = pmax(par("mar"), c(0, 0, 0, 7.5)))
    on.exit(par(old))
    plot(rep(sizes, each = nrow(m)), as.vector(m), pch = 16, col = adjustcolor("grey35", 0.35),
         xlab = xlab, ylab = "rank error", main = main, cex.main = 0.9, ...)
    stats <- summary(x)
    order_ <- order(sizes)
    lines(sizes[order_], stats$mean[order_], type = "b", pch = 19, lwd = 2, col = "firebrick")
    lines(sizes[order_], stats$median[order_], type = "b", pch = 17, lwd = 2, lty = 2, col = "steelblue")
    legend("topleft", inset = c(1.02, 0), xpd = TRUE, legend = c("mean", "median", "items"), bty = "n",
           col = c("firebrick", "steelblue", "grey35"), lty = c(1, 2, NA), pch = c(19, 17, 16))
}

# The first two coordinates of an embedding, each point coloured by its score
# at one size, with a colour key beside it; items without a score are grey
# crosses, counted under the key. Returns what it drew: the scale and each
# item's colour.
plot_embedding <- function(x, embedding, size, main, ...) {
    emb <- scored_rows(as_item_matrix(embedding, "embedding"), rownames(x), attr(x, "items"), attr(x, "n_items"),
                       nrow(x))
    if (ncol(emb) < 2L)
        stop("`embedding` needs at least 2 columns: its first two are plotted", call. = FALSE)
    column <- pick_size(x, size)
    score <- plain_scores(x)[, column]

    palette <- hcl.colors(100, "viridis")
    zlim <- value_range(score)
    colours <- scale_colours(score, zlim, palette)
    axis_names <- colnames(emb)[1:2]
    if (is.null(axis_names)) axis_names <- c("dimension 1", "dimension 2")
    if (is.null(main)) main <- sprintf("rank error at %s", colnames(x)[column])
    old <- par(no.readonly = TRUE)
    on.exit(par(old))
    layout(matrix(1:2, nrow = 1L), widths = c(1, lcm(3)))
    plot(emb[, 1L], emb[, 2L], type = "n", xlab = axis_names[1L], ylab = axis_names[2L], main = main, asp = 1, ...)
    draw_map_points(emb, score, colours, cex = 1)
    draw_colour_key(zlim, palette, sprintf("rank error\n%s", colnames(x)[column]), sum(is.na(score)))
    list(zlim = zlim, colours = colours)
}

pick_size <- function(x, size) {
    if (is.character(size) && length(size) == 1L && size %in% colnames(x)) return(match(size, colnames(x)))
    if (is.numeric(size) && length(size) == 1L && !is.na(size) && size == round(size) &&
        size >= 1 && size <= ncol(x)) return(as.integer(size))
    stop(sprintf("`size` must be a column number from 1 to %d or one of the column names %s",
                 ncol(x), quote_all(colnames(x))), call. = FALSE)
}

# The rows of an embedding that belong to the scored items, in their order:
# by row names where both have them; else by position, the embedding of all
# n items (of which `items` were scored, or every one) or of the scored
# items alone. Anything else is refused, saying what would fit.
scored_rows <- function(emb, rows, items, n, scored) {
    if (is.null(n)) n <- scored
    if (!is.null(rows) && !is.null(rownames(emb))) {
        where <- match(rows, rownames(emb))
        if (anyNA(where))
            stop(sprintf("the scored item \"%s\" is not among the row names of `embedding`", rows[is.na(where)][[1L]]),
                 call. = FALSE)
        return(emb[where, , drop = FALSE])
    }
    if (!is.null(items) && nrow(emb) == n) return(emb[items, , drop = FALSE])
    if (nrow(emb) == scored) return(emb)
    stop(sprintf(paste("`embedding` has %d rows, but %d of %d items were scored: give the embedding of all %d",
                       "items, or of the scored items (matched by row names where both have them)"),
                 nrow(emb), scored, n, n), call. = FALSE)
}
