# Class labels for the neighbourhood hit: the module's class codes (0 or
# more, -1 for an item without a label) in the items' order.

hit_curve_names <- c("neighbourhood_hit", "neighbourhood_hit_reference")

# labels: a vector or factor, matched by names where both it and the items
# (rows, the row names of x) have them, else taken in order; NA for an item
# without a label.
class_codes <- function(labels, rows, n) {
    if (is.data.frame(labels) || (!is.null(dim(labels)) && length(dim(labels)) > 1L && all(dim(labels) > 1L)))
        stop("`labels` must be one class label per item (a vector or a factor), not a table", call. = FALSE)
    if (is.list(labels) || !is.atomic(labels))
        stop("`labels` must be a vector or a factor of class labels, one per item", call. = FALSE)
    given <- names(labels)
    if (!is.null(given) && !is.null(rows)) {
        twice <- given[duplicated(given)]
        if (length(twice))
            stop(sprintf("`labels` names the item \"%s\" twice: items matched by name need distinct names", twice[[1L]]),
                 call. = FALSE)
        unknown <- given[!given %in% rows]
        if (length(unknown))
            stop(sprintf("`labels` names the item \"%s\", which is not among the row names of `x`", unknown[[1L]]),
                 call. = FALSE)
        lacking <- rows[!rows %in% given]
        if (length(lacking))
            stop(sprintf("`labels` has no entry for the item \"%s\": give every item one (NA for an item without a label)",
                         lacking[[1L]]), call. = FALSE)
        labels <- labels[match(rows, given)]
    } else if (length(labels) != n) {
        stop(sprintf("`labels` has %d entries for %d items: give one per item, in the items' order (NA for an item without a label)",
                     length(labels), n), call. = FALSE)
    }
    if (is.factor(labels)) {
        codes <- as.integer(labels) - 1L
    } else {
        codes <- match(labels, unique(labels[!is.na(labels)])) - 1L
    }
    codes[is.na(labels) | is.na(codes)] <- -1L
    as.integer(codes)
}
