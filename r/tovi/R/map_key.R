# The pieces every map shares: colours on a scale with the items without a
# value in grey, and a colour key beside the map that counts those items.

missing_colour <- "grey50"

# One colour per value on the scale zlim; NaN and NA are grey.
scale_colours <- function(values, zlim, palette) {
    step <- if (diff(zlim) > 0) (values - zlim[[1L]]) / diff(zlim) else rep(0.5, length(values))
    colours <- palette[1L + floor(pmin(pmax(step, 0), 1) * (length(palette) - 1L))]
    colours[is.na(values)] <- missing_colour
    colours
}

# The range of the values that have one; (0, 1) when none has.
value_range <- function(values) {
    kept <- values[is.finite(values)]
    if (length(kept)) range(kept) else c(0, 1)
}

# Points of a map: the valued items, then those without a value as grey
# crosses, a little larger, so that they show among the others.
draw_map_points <- function(xy, values, colours, cex) {
    missing <- is.na(values)
    points(xy[!missing, 1L], xy[!missing, 2L], pch = 19, col = colours[!missing], cex = cex)
    if (any(missing))
        points(xy[missing, 1L], xy[missing, 2L], pch = 4, col = missing_colour, cex = max(0.8, 1.6 * cex), lwd = 1.5)
}

# A vertical colour key in the current layout cell: the palette over zlim
# with its values, titled, and below it the items without a value, counted.
draw_colour_key <- function(zlim, palette, title, missing = 0L) {
    old <- par(mar = c(4.5, 0.6, 4, 3.6))
    on.exit(par(old))
    plot.new()
    plot.window(xlim = c(0, 1), ylim = c(0, 1))
    bottom <- 0.2
    steps <- seq(bottom, 1, length.out = length(palette) + 1L)
    rect(0, steps[-length(steps)], 0.45, steps[-1L], col = palette, border = NA)
    rect(0, bottom, 0.45, 1)
    marks <- if (diff(zlim) > 0) pretty(zlim) else zlim[[1L]]
    marks <- marks[marks >= zlim[[1L]] & marks <= zlim[[2L]]]
    at <- if (diff(zlim) > 0) bottom + (1 - bottom) * (marks - zlim[[1L]]) / diff(zlim) else (1 + bottom) / 2
    axis(4, at = at, labels = format(marks), pos = 0.45, las = 1, cex.axis = 0.9)
    mtext(title, side = 3, line = 0.6, cex = 0.8, adj = 0)
    if (missing > 0L) {
        points(0.22, 0.06, pch = 4, col = missing_colour, cex = 1.3, lwd = 1.5)
        text(0.45, 0.06, sprintf("NaN: %d", missing), adj = c(0, 0.5), cex = 0.9, xpd = NA)
    }
}
