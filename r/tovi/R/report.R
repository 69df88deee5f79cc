# The report page: one self-contained HTML file of every embedding against
# the reference (docs/report.md), from the package's own results: quality()
# over every K with the rank error, shepard(), and each item's nearest in
# both (the core's tovi_nearest). The template is the one that every host
# fills (report/report.html, carried in inst/report), plotly.js is found by
# the core's rule, and the page is written whole beside its place.

report <- function(x, embeddings, ...) UseMethod("report")

report_placeholders <- c(plotting = "<!-- TOVI_PLOTTING_SCRIPT -->", data = "<!-- TOVI_REPORT_DATA -->")

# The shape of the data (docs/report.md's "format").
report_format <- 1L

# Long arrays as the page holds them: base64 of their little-endian bytes.
page_f64 <- function(values) {
    sprintf("{\"f64\":\"%s\"}", .Call(C_tovi_base64_r, writeBin(as.double(values), raw(), size = 8L, endian = "little")))
}
page_i32 <- function(values) {
    sprintf("{\"i32\":\"%s\"}", .Call(C_tovi_base64_r, writeBin(as.integer(values), raw(), size = 4L, endian = "little")))
}
# A figure: 17 significant digits, which read back as the same double; null
# for NA, NaN or an infinity, which JSON lacks.
page_number <- function(value) {
    if (is.null(value) || length(value) != 1L || !is.finite(value)) return("null")
    if (value == round(value) && abs(value) < 2^53) return(sprintf("%.0f", value))
    sprintf("%.17g", value)
}
page_strings <- function(texts) {
    if (is.null(texts)) return("null")
    sprintf("[%s]", paste(.Call(C_tovi_json_strings_r, enc2utf8(as.character(texts))), collapse = ","))
}
page_string <- function(text) if (is.null(text)) "null" else .Call(C_tovi_json_strings_r, enc2utf8(as.character(text)))
page_object <- function(...) {
    members <- list(...)
    sprintf("{%s}", paste(sprintf("%s:%s", .Call(C_tovi_json_strings_r, names(members)), unlist(members)), collapse = ","))
}

# The copy of plotly.js: the core's order, with R's plotly package's copy
# after the system's.
plotly_js_path <- function(plotly_js) {
    if (!is.null(plotly_js) && (!is.character(plotly_js) || length(plotly_js) != 1L || is.na(plotly_js)))
        stop("`plotly_js` must be the path of a copy of plotly.js, or NULL", call. = FALSE)
    variable <- Sys.getenv("TOVI_PLOTLY_JS")
    rule <- .Call(C_tovi_plotly_js_r, plotly_js, variable)
    if (rule$source == "named") {
        if (!file_exists(plotly_js)) stop(sprintf("`plotly_js` = \"%s\" is not a file: it should name a copy of plotly.js", plotly_js), call. = FALSE)
        return(plotly_js)
    }
    if (rule$source == "variable") {
        if (!file_exists(variable))
            stop(sprintf("TOVI_PLOTLY_JS=%s is not a file: it should name a copy of plotly.js", variable), call. = FALSE)
        return(variable)
    }
    package_copy <- if (requireNamespace("plotly", quietly = TRUE))
        system.file("htmlwidgets", "lib", "plotlyjs", "plotly-latest.min.js", package = "plotly") else ""
    tried <- c(rule$system, if (nzchar(package_copy)) package_copy else "R's plotly package (not installed)")
    for (path in tried) if (file_exists(path)) return(path)
    stop(sprintf(paste("the report page needs plotly.js and found none: install Debian's python3-plotly or R's plotly",
                       "package, or give `plotly_js` or TOVI_PLOTLY_JS; looked in %s"), paste(tried, collapse = ", ")),
         call. = FALSE)
}

file_exists <- function(path) file.exists(path) && !dir.exists(path)

report_template_path <- function() {
    path <- system.file("report", "report.html", package = "tovi")
    if (!nzchar(path))
        stop("the package's report template (report/report.html) is missing: install tovi from its tarball (make r-package)",
             call. = FALSE)
    path
}

read_text <- function(path) {
    size <- file.info(path)$size
    text <- readChar(path, size, useBytes = TRUE)
    Encoding(text) <- "UTF-8"
    text
}

# The template with its placeholder lines filled.
fill_report_template <- function(template, plotting_script, data) {
    lines <- strsplit(template, "\n", fixed = TRUE)[[1L]]
    marks <- trimws(lines)
    for (which in names(report_placeholders))
        if (!report_placeholders[[which]] %in% marks)
            stop(sprintf("the report template lacks the line %s", report_placeholders[[which]]), call. = FALSE)
    lines[marks == report_placeholders[["plotting"]]] <-
        paste0("<script>", gsub("</script", "<\\/script", plotting_script, fixed = TRUE), "\n</script>")
    lines[marks == report_placeholders[["data"]]] <- paste0("<script type=\"application/json\" id=\"tovi-data\">", data, "</script>")
    paste(lines, collapse = "\n")
}

# Writes text to a temporary file beside path, then renames it over path:
# a reader never sees part of a page, and a failure leaves what was there.
write_whole <- function(path, text) {
    folder <- dirname(path)
    if (!dir.exists(folder)) stop(sprintf("cannot write the report to %s: the folder %s does not exist", path, folder), call. = FALSE)
    temporary <- tempfile(pattern = paste0(".", basename(path), "."), tmpdir = folder, fileext = ".tmp")
    done <- FALSE
    on.exit(if (!done) unlink(temporary))
    connection <- file(temporary, open = "wb")
    writeChar(text, connection, eos = NULL, useBytes = TRUE)
    close(connection)
    if (!file.rename(temporary, path)) stop(sprintf("cannot write the report to %s", path), call. = FALSE)
    done <- TRUE
    invisible(path)
}

# Each item's k nearest in x and in y (0-based, n x k row by row), as the
# module ranks them; with want_x FALSE the reference's are not made.
nearest_lists <- function(xside, yside, k, n_jobs, want_x) {
    n <- xside$n
    complete <- if (xside$missing || yside$missing) 0L else 1L
    out <- .C(C_tovi_nearest_r,
              xside$values, xside$layout, as.integer(xside$dim), as.integer(xside$metric),
              yside$values, yside$layout, as.integer(yside$dim), as.integer(yside$metric),
              as.integer(n), complete, as.integer(min(n_jobs, n)), as.integer(k), as.integer(want_x), FALSE,
              x = integer(if (want_x) n * k else 1L), y = integer(n * k), status = integer(1), NAOK = TRUE)
    if (out$status == 1L) stop("tovi_nearest could not obtain its working memory", call. = FALSE)
    if (out$status == 2L) {
        .Call(C_tovi_r_interrupt)
        stop("tovi: interrupted; the computation was stopped", call. = FALSE)
    }
    if (out$status != 0L) stop(sprintf("tovi_nearest refused the request (status %d)", out$status), call. = FALSE)
    list(x = if (want_x) out$x else NULL, y = out$y)
}

# The labels' texts in the items' order, matched as class_codes matches them.
label_texts <- function(labels, rows, n) {
    given <- names(labels)
    if (!is.null(given) && !is.null(rows)) labels <- labels[match(rows, given)]
    texts <- as.character(labels)
    texts[is.na(labels)] <- NA_character_
    texts
}

# The embeddings as a named list: one alone, or a list (named "embedding 1", ... where unnamed).
named_embeddings <- function(embeddings) {
    if (!is.list(embeddings) || is.data.frame(embeddings)) embeddings <- list(embedding = embeddings)
    if (!length(embeddings)) stop("`embeddings` is empty: give one embedding or a list of them", call. = FALSE)
    given <- names(embeddings)
    if (is.null(given)) given <- rep("", length(embeddings))
    given[!nzchar(given) | is.na(given)] <- paste("embedding", seq_along(embeddings))[!nzchar(given) | is.na(given)]
    if (anyDuplicated(given)) stop(sprintf("`embeddings` names \"%s\" twice: give each a name of its own",
                                           given[duplicated(given)][[1L]]), call. = FALSE)
    names(embeddings) <- given
    embeddings
}

report.default <- function(x, embeddings, labels = NULL, k = NULL, file,
                           metric = c("euclidean", "sqeuclidean", "correlation", "inner", "cosine", "manhattan",
                                      "chebyshev", "precomputed"),
                           embedding_metric = metric, n_jobs = 1L, align = FALSE, bins = 100L, max_pairs = NULL,
                           seed = 0, plotly_js = NULL, ...) {
    no_further_arguments(...)
    if (missing(file)) file <- NULL
    report_page(x, embeddings, labels, if (is.null(labels)) NULL else "given", k, file, metric, embedding_metric,
                n_jobs, align, bins, max_pairs, seed, plotly_js)
}

# The page of report(): labels_name is what the parameters call the labels.
report_page <- function(x, embeddings, labels, labels_name, k, file, metric, embedding_metric, n_jobs, align, bins,
                        max_pairs, seed, plotly_js) {
    if (is.null(file) || !is.character(file) || length(file) != 1L || is.na(file) || !nzchar(file))
        stop("`file` must name the page to write, e.g. file = \"report.html\"", call. = FALSE)
    metric <- choose_one(metric, "metric", names(metric_codes()))
    embedding_metric <- choose_one(embedding_metric, "embedding_metric", names(metric_codes()))
    embeddings <- named_embeddings(embeddings)
    # The files the call reads: never the page's place.
    template_path <- report_template_path()
    script_path <- plotly_js_path(plotly_js)
    target <- normalizePath(file, mustWork = FALSE)
    for (read in c(template_path, script_path))
        if (identical(target, normalizePath(read, mustWork = FALSE)))
            stop(sprintf("`file` = \"%s\" is a file that this call reads (%s): give another file", file, read), call. = FALSE)
    template <- read_text(template_path)
    plotting_script <- read_text(script_path)

    xside <- as_side(x, "x", metric)
    n <- xside$n
    check_item_count(n, for_quality)
    if (is.null(k)) k <- min(contract()$default_k, n - 2L)
    if (!is.numeric(k) || length(k) != 1L || is.na(k) || !is.finite(k) || k != round(k))
        stop(sprintf("`k` must be one whole number from 1 to %d (the number of items less two)", n - 2L), call. = FALSE)
    refuse_sizes(n, k, paste0("k=", k), for_quality, max_k = n - 2L)
    k <- as.integer(k)
    threads <- choose_jobs(n_jobs, usable_cores(), n)
    max_k <- n - 2L

    entries <- character(0)
    reference_lists <- NULL
    yside <- NULL
    for (name in names(embeddings)) {
        y <- embeddings[[name]]
        q <- quality(x, y, k = k, metric = metric, embedding_metric = embedding_metric, n_jobs = n_jobs,
                     align = align, labels = labels)
        s <- shepard(x, y, metric = metric, embedding_metric = embedding_metric, max_pairs = max_pairs, seed = seed,
                     n_jobs = n_jobs, align = align, bins = bins)
        yside <- suppressWarnings(match_items(xside, as_side(y, "y", embedding_metric), align))
        lists <- nearest_lists(xside, yside, k, threads, is.null(reference_lists))
        if (is.null(reference_lists)) reference_lists <- lists$x
        at_k <- q$curves[k, ]
        tied <- q$tied[[1L]]
        ties <- if (tied > 0L)
            sprintf("%s tied neighbours at k = %d: %s values depend on the order of the rows",
                    if (tied == 1L) "1 item has" else sprintf("%d items have", tied), k, if (tied == 1L) "its" else "their")
        summary <- page_object(
            T = page_number(at_k$trustworthiness), C = page_number(at_k$continuity), R_NX = page_number(at_k$r_nx),
            AUC = page_number(q$auc), K_max = page_number(q$scalars[["k_max"]]),
            Q_local = page_number(q$scalars[["q_local"]]), Q_global = page_number(q$scalars[["q_global"]]),
            MRRE_intrusion = page_number(at_k$mrre_false), MRRE_extrusion = page_number(at_k$mrre_lost),
            neighbourhood_hit = if (is.null(labels)) "null" else page_number(at_k$neighbourhood_hit),
            stress = page_number(s$normalized_stress), scaled_stress = page_number(s$scale_normalized_stress),
            pearson = page_number(s$pearson_r), spearman = page_number(s$spearman_rho), ties = page_string(ties))
        coordinates <- "null"
        if (yside$layout == coordinates_layout) {
            values <- matrix(yside$values, nrow = n)
            axes <- list(values[, 1L], if (ncol(values) > 1L) values[, 2L] else double(n))
            axes <- lapply(axes, function(a) {
                a[a == contract()$missing_code] <- NaN
                a
            })
            coordinates <- page_object(x = page_f64(axes[[1L]]), y = page_f64(axes[[2L]]))
        }
        histogram <- if (is.null(s$histogram)) integer(0) else as.vector(t(s$histogram))
        entries <- c(entries, page_object(
            name = page_string(name),
            coordinates = coordinates,
            neighbours = page_i32(lists$y),
            summary = summary,
            curves = page_object(K = page_i32(q$curves$K), R_NX = page_f64(q$curves$r_nx),
                                 T = page_f64(q$curves$trustworthiness), C = page_f64(q$curves$continuity)),
            per_item = page_object(trustworthiness = page_f64(q$per_item$trustworthiness[, 1L]),
                                   continuity = page_f64(q$per_item$continuity[, 1L]),
                                   q_nx = page_f64(q$per_item$q_nx[, 1L]),
                                   rank_error = page_f64(q$per_item$rank_error[, 1L])),
            shepard = page_object(bins = page_number(as.integer(bins)),
                                  reference_range = sprintf("[%s,%s]", page_number(s$x_range[[1L]]), page_number(s$x_range[[2L]])),
                                  embedding_range = sprintf("[%s,%s]", page_number(s$y_range[[1L]]), page_number(s$y_range[[2L]])),
                                  histogram = if (length(histogram) && max(histogram) > .Machine$integer.max)
                                      page_f64(histogram) else page_i32(histogram))))
    }
    chance <- .C(C_tovi_quality_random_r, as.integer(n), max_k, curves = double(contract()$quality_curves * max_k),
                 auc = double(1))$curves
    chance <- matrix(chance, nrow = max_k)
    parameters <- page_object(
        k = page_number(k), nitem = page_number(n), metric_reference = page_string(xside$metric_used),
        metric_embedding = page_string(yside$metric_used), threads = page_number(threads), host = page_string("r"),
        labels = page_string(labels_name),
        align = if (isTRUE(align)) "true" else "false", shepard_bins = page_number(as.integer(bins)),
        spearman_max_pairs = if (is.null(max_pairs)) "null" else page_number(max_pairs), seed = page_number(seed))
    items <- page_object(names = page_strings(xside$names),
                         labels = if (is.null(labels)) "null" else page_strings(label_texts(labels, xside$names, n)))
    data <- page_object(
        format = page_number(report_format), tovi_version = page_string(getNamespaceVersion("tovi")[[1L]]),
        parameters = parameters, items = items, reference_neighbours = page_i32(reference_lists),
        random = page_object(K = page_i32(seq_len(max_k)), R_NX = page_f64(chance[, 4L]), T = page_f64(chance[, 1L]),
                             C = page_f64(chance[, 2L])),
        embeddings = sprintf("[%s]", paste(entries, collapse = ",")))
    write_whole(file, fill_report_template(template, plotting_script, data))
    invisible(file)
}

# Seurat and SingleCellExperiment objects: the reductions `embeddings`
# names, each against `reference`, with the cells matched by name.
report.Seurat <- function(x, embeddings, labels = NULL, k = NULL, file, reference = "pca", dims = NULL, ...) {
    adapter <- single_cell_adapter(x)
    if (missing(embeddings) || !is.character(embeddings) || !length(embeddings) || anyNA(embeddings))
        stop(sprintf("`embeddings` must name reductions of the object: %s", quote_all(adapter$reductions())),
             call. = FALSE)
    xm <- single_cell_matrix(adapter, reference, "reference", dims)$values
    ys <- lapply(embeddings, function(name) single_cell_matrix(adapter, name, "reduction")$values)
    names(ys) <- embeddings
    more <- list(...)
    if (missing(file)) file <- NULL
    given <- function(name, default) if (is.null(more[[name]])) default else more[[name]]
    unknown <- setdiff(names(more), c("metric", "embedding_metric", "n_jobs", "align", "bins", "max_pairs", "seed",
                                      "plotly_js"))
    if (length(unknown) || (length(more) && is.null(names(more))))
        stop(sprintf("unknown argument `%s`", if (length(unknown)) unknown[[1L]] else ""), call. = FALSE)
    report_page(xm, ys, single_cell_labels(adapter, labels),
                if (is.null(labels)) NULL else if (is.character(labels) && length(labels) == 1L) labels else "given",
                k, file, given("metric", "euclidean"), given("embedding_metric", given("metric", "euclidean")),
                given("n_jobs", 1L), given("align", FALSE), given("bins", 100L), more$max_pairs, given("seed", 0),
                more$plotly_js)
}
report.SingleCellExperiment <- report.Seurat
