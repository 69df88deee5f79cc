# Several embeddings against one reference: rank_error(x, list(...)) and
# quality(x, list(...)). Each embedding is checked as its own call checks it
# (a refusal names the embedding), then those that share the missing-value
# mode go through one call of the extension's tovi_score_embeddings or
# tovi_quality_embeddings, which makes each item's reference row, its
# selection and its ranks once for every embedding. Every result is, to the
# bit, that of the single call for that embedding.

# A plain list (not a data frame) of embeddings.
is_embedding_list <- function(y) is.list(y) && !is.data.frame(y) && !inherits(y, "dist")

# The list's names, or 1, 2, ... for a list without them (to name refusals).
embedding_names <- function(y) {
    if (length(y) == 0L) stop("`y` is an empty list: give at least one embedding", call. = FALSE)
    given <- names(y)
    if (is.null(given)) return(as.character(seq_along(y)))
    if (any(!nzchar(given)) || anyDuplicated(given))
        stop("`y`: name every embedding of the list, each once (or none)", call. = FALSE)
    given
}

# expr, with a refusal naming the embedding.
for_embedding <- function(name, expr) {
    withCallingHandlers(
        tryCatch(expr, error = function(err)
            stop(sprintf("embedding `%s`: %s", name, conditionMessage(err)), call. = FALSE)),
        warning = function(w) {
            warning(sprintf("embedding `%s`: %s", name, conditionMessage(w)), call. = FALSE)
            invokeRestart("muffleWarning")
        })
}

# The prepared calls in groups that one call serves: the same missing-value
# mode (a mode that only another embedding's missing values call for would
# change the bits).
embedding_groups <- function(prepared) {
    modes <- vapply(prepared, function(p) p$complete, integer(1))
    unname(split(seq_along(prepared), factor(modes, levels = unique(modes))))
}

# The embeddings of a group end to end, with each one's layout, dimension,
# metric and first value (0-based).
embedding_sides <- function(prepared) {
    ysides <- lapply(prepared, function(p) p$yside)
    lengths <- vapply(ysides, function(s) as.double(length(s$values)), double(1))
    list(values = unlist(lapply(ysides, function(s) s$values), use.names = FALSE),
         layout = vapply(ysides, function(s) as.integer(s$layout), integer(1)),
         dim = vapply(ysides, function(s) as.integer(s$dim), integer(1)),
         metric = vapply(ysides, function(s) as.integer(s$metric), integer(1)),
         first = cumsum(c(0, lengths))[seq_along(ysides)])
}

same_items <- function(prepared) {
    first <- prepared[[1L]]$chosen
    for (p in prepared)
        if (!identical(p$chosen, first))
            stop("`items` name other rows in different embeddings: give every embedding the row names of `x`, or choose items by position",
                 call. = FALSE)
}

rank_error_of_embeddings <- function(x, y, k, fractions, metric, neighbours, n_jobs, embedding_metric, items,
                                     progress, align) {
    names <- embedding_names(y)
    prepared <- lapply(seq_along(y), function(e)
        for_embedding(names[[e]], prepare_rank_error(x, y[[e]], k, fractions, metric, neighbours, n_jobs,
                                                     embedding_metric, items, progress, align)))
    same_items(prepared)
    results <- vector("list", length(y))
    for (group in embedding_groups(prepared)) {
        first <- prepared[[group[[1L]]]]
        xside <- first$xside
        sides <- embedding_sides(prepared[group])
        chosen <- first$chosen
        nrow <- if (is.null(chosen)) first$n else length(chosen)
        nfrac <- length(first$sizes$fractions)
        out <- .C(C_tovi_score_embeddings_r,
                  xside$values, as.integer(xside$layout), as.integer(xside$dim), as.integer(xside$metric),
                  sides$values, length(group), sides$layout, sides$dim, sides$metric, sides$first,
                  as.integer(first$n), first$complete, as.double(first$sizes$fractions), nfrac,
                  neighbour_codes()[[first$neighbours]],
                  if (length(chosen)) chosen - 1L else 0L, if (is.null(chosen)) -1L else length(chosen),
                  as.integer(first$n_jobs), progress,
                  score = double(max(1, nrow * nfrac * length(group))), status = integer(1), NAOK = TRUE)
        if (out$status == 2L) {
            .Call(C_tovi_r_interrupt)
            stop("tovi: interrupted; the computation was stopped", call. = FALSE)
        }
        if (out$status == 1L) stop("tovi: working memory could not be obtained", call. = FALSE)
        if (out$status != 0L) stop(sprintf("tovi: the request cannot be served (status %d)", out$status), call. = FALSE)
        cells <- nrow * nfrac
        for (g in seq_along(group))
            results[[group[[g]]]] <- scores_of(prepared[[group[[g]]]],
                                               matrix(out$score[(g - 1L) * cells + seq_len(cells)], nrow = nrow))
    }
    names(results) <- names(y)
    results
}

quality_of_embeddings <- function(x, y, k, metric, n_jobs, max_k, embedding_metric, align, items, progress,
                                  labels) {
    names <- embedding_names(y)
    prepared <- lapply(seq_along(y), function(e)
        for_embedding(names[[e]], prepare_quality(x, y[[e]], k, metric, n_jobs, max_k, embedding_metric, align,
                                                  items, progress, labels)))
    same_items(prepared)
    rules <- contract()
    results <- vector("list", length(y))
    for (group in embedding_groups(prepared)) {
        p <- prepared[[group[[1L]]]]
        xside <- p$xside
        sides <- embedding_sides(prepared[group])
        ne <- length(group)
        chosen <- p$chosen
        codes <- p$codes
        nk <- p$nk
        out <- .C(C_tovi_quality_embeddings_r,
                  xside$values, xside$layout, as.integer(xside$dim), as.integer(xside$metric),
                  sides$values, ne, sides$layout, sides$dim, sides$metric, sides$first,
                  as.integer(p$n), p$complete, as.integer(min(p$n_jobs, p$n)), p$max_k, if (nk) p$k else 1L, nk,
                  if (length(chosen)) chosen - 1L else 0L, if (is.null(chosen)) -1L else length(chosen),
                  progress,
                  curves = double(rules$quality_curves * p$max_k * ne), auc = double(ne),
                  scalars = double(length(quality_scalar_names) * ne),
                  per_item = double(max(1L, p$nrow * rules$quality_per_item * nk * ne)),
                  if (is.null(codes)) 0L else codes, as.integer(!is.null(codes)),
                  hit_curves = double(2L * p$max_k * ne), hit_per_item = double(max(1L, p$nrow * 2L * nk * ne)),
                  hits = double(2L * p$max_k * ne), labelled = integer(1),
                  status = integer(1), NAOK = TRUE)
        stop_for_quality_status(out$status)
        # Each embedding's part of the outputs, as its own routine leaves them.
        part <- function(values, size, g) values[(g - 1L) * size + seq_len(size)]
        for (g in seq_along(group)) {
            own <- list(curves = part(out$curves, rules$quality_curves * p$max_k, g), auc = out$auc[[g]],
                        scalars = part(out$scalars, length(quality_scalar_names), g),
                        per_item = part(out$per_item, p$nrow * rules$quality_per_item * nk, g),
                        hit_curves = part(out$hit_curves, 2L * p$max_k, g),
                        hit_per_item = part(out$hit_per_item, p$nrow * 2L * nk, g),
                        hits = part(out$hits, 2L * p$max_k, g), labelled = out$labelled)
            results[[group[[g]]]] <- for_embedding(names[[group[[g]]]], quality_of(prepared[[group[[g]]]], own))
        }
    }
    names(results) <- names(y)
    results
}
