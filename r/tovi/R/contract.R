# The host contract as the core states it (tovi_ext.h, compiled into the
# package's library): the missing code, the limits, the default count, the
# quality measures' shapes, the metrics' names and codes, the size check and
# the check of a whole request. R keeps only its wording and its types.

contract_cache <- new.env(parent = emptyenv())

contract <- function() {
    if (is.null(contract_cache$rules)) contract_cache$rules <- .Call(C_tovi_contract_r)
    contract_cache$rules
}

# What a size check is for (TOVI_FOR_SCORE, TOVI_FOR_QUALITY).
for_score <- 0L
for_quality <- 1L

# The metrics' codes by name, and "precomputed", which has none (that side
# is a matrix of dissimilarities).
metric_codes <- function() c(contract()$metrics, precomputed = NA_integer_)

missing_code <- function() contract()$missing_code

# The neighbours that the core takes for fractions of n items.
fraction_neighbours <- function(fractions, n) .Call(C_tovi_neighbours_r, as.double(fractions), as.double(n))

# NULL, or the core's finding (fault, at, other, message; at and other
# 1-based) for sizes of n items, each a number of neighbours.
size_finding <- function(n, neighbours, purpose, max_k = 0L) {
    .Call(C_tovi_check_sizes_r, as.double(n), as.integer(purpose), as.double(neighbours), as.integer(max_k))
}

# The core's check of the whole request, in R's words for what a user can
# cause: the inner product with missing values, an empty list of items.
check_request <- function(xside, yside, complete, neighbours, chosen, purpose, nbhd = 1L, max_k = 0L) {
    found <- .Call(C_tovi_check_request_r,
                   as.double(xside$values), as.integer(xside$layout), as.integer(xside$dim), as.integer(xside$metric),
                   as.double(yside$values), as.integer(yside$layout), as.integer(yside$dim), as.integer(yside$metric),
                   as.integer(xside$n), as.integer(complete), if (is.null(chosen)) NULL else as.integer(chosen),
                   as.double(neighbours), as.integer(purpose), as.integer(nbhd), as.integer(max_k), 1L)
    if (is.null(found)) return(invisible())
    if (found$fault == "missing_metric") {
        argument <- if (found$at == 1) "metric" else "`embedding_metric`"
        holder <- if (xside$missing) "x" else "y"
        stop(sprintf(paste0("%s \"inner\" cannot take the missing values of `%s`: with missing values ",
                            "rows are compared by correlation; fill them in, or use \"correlation\" or ",
                            "\"euclidean\""), argument, holder), call. = FALSE)
    }
    if (found$fault == "no_items")
        stop("`items` is empty: list at least one item, or leave `items` NULL for every item", call. = FALSE)
    stop(sprintf("tovi: %s", found$message), call. = FALSE)
}
