# The rules every host shares, from tests/cases/host_rules.csv, which the
# command-line tool's and the Python package's tests read too.

host_rules <- function() {
    utils::read.csv(file.path(cases_dir(), "host_rules.csv"), colClasses = "character", na.strings = character(0))
}

# A five-item reference with both coordinates present; the cell of item 3,
# coordinate 1 is the value under test.
reference_with <- function(value) {
    x <- cbind(c(0, 1, 0, 2, 9), c(0.5, 3, 1, 7, 4))
    x[3, 1] <- value
    x
}
embedding <- cbind(c(1, 4, 2, 5, 3))

# The cell as R reads it: NA and the empty field as NA, else as.numeric().
as_value <- function(text) if (text %in% c("NA", "")) NA_real_ else as.numeric(text)

refused <- function(expr) inherits(tryCatch(expr, error = function(e) e), "error")

sizes_of <- function(rule) {
    values <- as.numeric(strsplit(rule$given, " ", fixed = TRUE)[[1]])
    n <- as.integer(rule$n)
    if (rule$rule == "k") tovi:::choose_sizes(values, NULL, n) else tovi:::choose_sizes(NULL, values, n)
}

# The core's check of a request row: key=value fields separated by ";" over
# the default request (coordinates of 2 dimensions, Euclidean, k 2).
request_verdict <- function(n, given) {
    pairs <- strsplit(strsplit(given, ";", fixed = TRUE)[[1]], "=", fixed = TRUE)
    field <- setNames(lapply(pairs, function(p) if (length(p) > 1L) p[[2]] else ""),
                      vapply(pairs, function(p) p[[1]], ""))
    number <- function(key, otherwise) if (is.null(field[[key]])) otherwise else as.numeric(field[[key]])
    list_of <- function(key, otherwise) {
        if (is.null(field[[key]])) return(otherwise)
        as.numeric(strsplit(field[[key]], " ", fixed = TRUE)[[1]])
    }
    euclidean <- tovi:::metric_codes()[["euclidean"]]
    values <- c(0, 1, 2, 3)
    x <- list(values = values, layout = number("layout", 0), dim = number("dim", 2),
              metric = number("metric", euclidean), n = n, missing = identical(field$missing, "1"))
    y <- list(values = values, layout = 0, dim = 1, metric = euclidean, n = n, missing = FALSE)
    items <- if (is.null(field$items)) NULL else as.integer(list_of("items", integer(0)) + 1)
    found <- .Call(tovi:::C_tovi_check_request_r, x$values, as.integer(x$layout), as.integer(x$dim),
                   as.integer(x$metric), y$values, 0L, 1L, as.integer(euclidean), as.integer(n),
                   if (x$missing) 0L else 1L, items, as.double(list_of("k", 2)),
                   if (identical(field$purpose, "quality")) 1L else 0L, as.integer(number("nbhd", 1)),
                   as.integer(number("max_k", 0)), as.integer(number("threads", 1)))
    if (is.null(found)) "none" else found$fault
}

# The square fixtures of the hint rows, as every host's tests build them
# (0-based i, j).
hint_fixture <- function(name, n) {
    i <- matrix(0:(n - 1), n, n)
    j <- t(i)
    symmetric <- ifelse(i == j, 0, (i - j)^2 + (i + j) %% 3)
    switch(name, symmetric = , dissimilarities = symmetric, diagonal = (i - j)^2 + (i + j) %% 3 + 1,
           square = , labelled = (5 * i + 3 * j) %% 7 + 1, similarities = 100 - symmetric,
           constant = matrix(1, n, n))
}

# Five items; a named embedding lists them shuffled, an unnamed one too.
pair_x <- cbind(c(0, 3, 1, 5, 2), c(1, 1, 4, 5, 0))
pair_at <- c(a = 0.5, b = 3.5, c = 1.5, d = 4, e = 2, f = 9)
shuffled <- c("c", "a", "e", "b", "d")

# Messages of warnings, the value muffled.
warnings_of <- function(expr) {
    said <- NULL
    value <- withCallingHandlers(expr, warning = function(w) {
        said <<- c(said, conditionMessage(w))
        invokeRestart("muffleWarning")
    })
    list(value = value, said = said)
}

pairing_rule <- function(given, expected, what) {
    x <- if (given[[1]] == "named") `rownames<-`(pair_x, letters[1:5]) else pair_x
    # A shuffled data frame keeps its old row numbers as names.
    y <- if (given[[2]] == "named") data.frame(u = unname(pair_at[shuffled]), row.names = shuffled)
         else data.frame(u = unname(pair_at[shuffled]))
    align <- given[[3]] == "align"
    call <- quote(rank_error(x, y, k = 1, align = align))
    if (expected[[1]] == "refused") {
        which <- if (expected[[2]] == "both") "neither `x` nor `y` has row names"
                 else sprintf("`%s` has no row names", if (expected[[2]] == "reference") "x" else "y")
        expect_error(eval(call), paste0("`align = TRUE` matches rows by name, but ", which), fixed = TRUE, label = what)
        return(invisible())
    }
    if (expected[[1]] == "by_name") {
        if (!align) return(expect_error(eval(call), "in another order", label = what))
        truth <- rank_error(x, matrix(unname(pair_at[1:5]), dimnames = list(letters[1:5], NULL)), k = 1)
        return(expect_identical(eval(call), truth, label = what))
    }
    got <- warnings_of(eval(call))
    warned <- grepl("paired by position", got$said, fixed = TRUE)
    expect_identical(any(warned), expected[[1]] == "warned", label = what)
    if (any(warned)) {
        unnamed <- if (expected[[2]] == "reference") "x" else "y"
        expect_true(grepl(sprintf("`%s` has none", unnamed), got$said[warned][[1]], fixed = TRUE), label = what)
    }
    expect_identical(unname(unclass(got$value)[, 1]),
                     unname(unclass(rank_error(pair_x, cbind(unname(pair_at[shuffled])), k = 1))[, 1]), label = what)
}

# A labelled matrix of the distances |p_i - p_j| among items a .. e, its
# rows and columns in the orders given ("-": unnamed).
matrix_labels_rule <- function(given, expected, what) {
    parts <- strsplit(strsplit(given, "/", fixed = TRUE)[[1]], " ", fixed = TRUE)
    rows <- parts[[1]]
    columns <- parts[[2]]
    down <- if (identical(rows, "-")) columns else rows
    across <- if (identical(columns, "-")) rows else columns
    m <- abs(outer(unname(pair_at[down]), unname(pair_at[across]), "-"))
    dimnames(m) <- list(if (identical(rows, "-")) NULL else rows, if (identical(columns, "-")) NULL else columns)
    x <- `rownames<-`(pair_x, letters[1:5])
    call <- quote(rank_error(x, m, k = 1, embedding_metric = "precomputed", align = TRUE))
    if (expected == "same") {
        truth <- abs(outer(unname(pair_at[1:5]), unname(pair_at[1:5]), "-"))
        expect_identical(unname(unclass(eval(call))[, 1]),
                         unname(unclass(rank_error(pair_x, truth, k = 1, embedding_metric = "precomputed"))[, 1]),
                         label = what)
    } else {
        expect_error(eval(call), sprintf("\"%s\"", strsplit(expected, " ", fixed = TRUE)[[1]][[2]]), label = what)
    }
}

test_that("every shared host rule holds", {
    rules <- host_rules()
    expect_gt(nrow(rules), 0)
    for (i in seq_len(nrow(rules))) {
        r <- rules[i, ]
        what <- sprintf("%s n=%s given='%s' expected=%s (%s)", r$rule, r$n, r$given, r$expected, r$why)
        n <- if (nzchar(r$n)) as.numeric(r$n) else 0
        if (r$rule == "count_fraction") {
            expect_identical(tovi:::count_fractions(n, as.integer(r$given)), as.numeric(r$expected), label = what)
        } else if (r$rule == "default_k") {
            sizes <- tovi:::choose_sizes(NULL, NULL, n)
            expect_identical(sizes$values, as.integer(r$expected), label = what)
        } else if (r$rule %in% c("k", "fractions")) {
            if (r$expected == "refused") {
                expect_true(refused(sizes_of(r)), label = what)
            } else if (r$expected == "ok") {
                expect_false(refused(sizes_of(r)), label = what)
            } else {
                expect_identical(trunc(n * sizes_of(r)$fractions[[1]]), as.numeric(r$expected), label = what)
            }
        } else if (r$rule == "items") {
            expect_identical(refused(tovi:::check_item_count(n)), r$expected == "refused", label = what)
        } else if (r$rule == "threads") {
            jobs <- if (r$given == "none") NULL else as.numeric(r$given)
            if (r$expected == "refused") {
                expect_true(refused(tovi:::choose_jobs(jobs, as.numeric(r$cores), n)), label = what)
            } else {
                expect_identical(tovi:::choose_jobs(jobs, as.numeric(r$cores), n), as.integer(r$expected),
                                 label = what)
            }
        } else if (r$rule == "value") {
            value <- as_value(r$given)
            if (r$expected == "refused") {
                expect_error(rank_error(reference_with(value), embedding, k = 2), "item 3, coordinate 1",
                             label = what)
            } else {
                want <- reference_with(if (r$expected == "missing") NA else as.numeric(r$expected))
                expect_true(identical(rank_error(reference_with(value), embedding, k = 2),
                                      rank_error(want, embedding, k = 2), num.eq = FALSE), label = what)
            }
        } else if (r$rule == "metric_missing") {
            # (correlation over these few coordinates warns, which is not what is tested here)
            call <- quote(suppressWarnings(rank_error(reference_with(NA), embedding, k = 2, metric = r$given)))
            if (r$expected == "refused") {
                expect_error(eval(call), "cannot take the missing values of `x`", label = what)
            } else {
                expect_false(refused(eval(call)), label = what)
            }
        } else if (r$rule == "correlation_dims") {
            dims <- as.integer(r$given)
            y <- outer(0:5, 0:(dims - 1), function(i, d) (i * 7 + d * 5) %% 11)
            x <- rbind(c(0.5, 1, 2, 3), c(1, 4, 2, 3), c(2, 0, 5, 1), c(3, 3, 3, 0), c(0, 1, 0, 4), c(7, 1, 2, 2))
            said <- NULL
            withCallingHandlers(rank_error(x, y, k = 2, metric = "correlation"),
                                warning = function(w) {
                                    said <<- c(said, conditionMessage(w))
                                    invokeRestart("muffleWarning")
                                })
            warned <- any(grepl(sprintf("correlation over the %d coordinate", dims), said, fixed = TRUE))
            expect_identical(warned, r$expected != "none", label = what)
            if (r$expected == "undefined")
                expect_true(any(grepl("is undefined: a row of 1 coordinate", said, fixed = TRUE)), label = what)
            if (r$expected == "sign_only")
                expect_true(any(grepl("any two rows of 2 coordinates correlate at +1 or -1", said, fixed = TRUE)),
                            label = what)
        } else if (r$rule == "matrix_entry") {
            d <- abs(outer(seq_len(n), seq_len(n), "-"))
            storage.mode(d) <- "double"
            for (entry in strsplit(strsplit(r$given, ";", fixed = TRUE)[[1]], " ", fixed = TRUE))
                d[as.integer(entry[[1]]) + 1L, as.integer(entry[[2]]) + 1L] <- as_value(entry[[3]])
            y <- cbind(c(0, 5, 3, 1))
            calls <- list(quote(rank_error(d, y, k = 1, metric = "precomputed", embedding_metric = "euclidean")),
                          quote(quality(y, d, k = 1, embedding_metric = "precomputed")))
            for (call in calls) {
                if (r$expected == "ok") {
                    expect_false(refused(eval(call)), label = what)
                } else {
                    at <- as.integer(strsplit(r$expected, " ", fixed = TRUE)[[1]][2:3]) + 1L
                    expect_error(eval(call), sprintf("at row %d, column %d: a matrix of dissimilarities needs",
                                                     at[[1]], at[[2]]), fixed = TRUE, label = what)
                    if (r$given == "1 3 NA") expect_error(eval(call), "`[xy]` has NA at row 2, column 4", label = what)
                }
            }
        } else if (r$rule %in% c("id_name", "id_values")) {
            if (r$rule == "id_name") {
                frame <- data.frame(a = c(0.3, 0.1, 0.2, 0.7), y = c(0.5, 0.1, 0.7, 0.2))
                names(frame)[[1]] <- r$given
                said <- sprintf("column \"%s\" of `x` is named like item ids", r$given)
            } else {
                first <- vapply(strsplit(r$given, " ", fixed = TRUE)[[1]], as_value, numeric(1), USE.NAMES = FALSE)
                frame <- as.data.frame(lapply(seq_len(n), function(c)
                    if (c == 1L) first else ((seq_along(first) - 1) * 3 + c - 1) %% 5 + 0.5))
                names(frame) <- paste0("c", seq_len(n) - 1L)
                said <- "the first column (\"c0\") of `x` holds strictly increasing whole numbers"
            }
            y <- cbind(seq_len(nrow(frame)) %% 2)
            for (call in list(quote(rank_error(frame, y, k = 1)), quote(as.matrix(frame)),
                              quote(if (nrow(frame) > 2L) quality(frame, y, k = 1)))) {
                messages <- NULL
                withCallingHandlers(if (identical(call[[1]], as.name("as.matrix"))) rank_error(eval(call), y, k = 1)
                                    else eval(call),
                                    warning = function(w) {
                                        messages <<- c(messages, conditionMessage(w))
                                        invokeRestart("muffleWarning")
                                    })
                expect_identical(any(grepl("like item ids", messages, fixed = TRUE)), r$expected == "warning",
                                 label = what)
                if (r$expected == "warning") expect_true(any(grepl(said, messages, fixed = TRUE)), label = what)
            }
        } else if (r$rule == "empty_item") {
            full <- cbind(c(1, 3, 7, 5), c(2, 4, 1, 0))
            empty <- full
            empty[3, ] <- NA
            side <- if (r$given == "reference") "x" else "y"
            call <- if (side == "x") quote(rank_error(empty, full, k = 1)) else quote(rank_error(full, empty, k = 1))
            expect_error(eval(call), sprintf("item 3 of `%s` has no coordinate present", side), label = what)
        } else if (r$rule == "labels") {
            x <- rbind(a = c(0, 1), b = c(3, 1), c = c(1, 4), d = c(5, 5))
            row_of <- c(a = 0.5, b = 3.5, c = 1.5, d = 4, e = 2)
            names <- strsplit(r$given, " ", fixed = TRUE)[[1]]
            y <- matrix(unname(row_of[names]), dimnames = list(names, NULL))
            same <- rank_error(x, matrix(unname(row_of[1:4]), dimnames = list(letters[1:4], NULL)), k = 1)
            if (r$expected == "same") {
                expect_identical(rank_error(x, y, k = 1), same, label = what)
            } else if (r$expected == "order") {
                expect_error(rank_error(x, y, k = 1), "in another order \\(row 1 is \"b\", where `x` has \"a\"\\)",
                             label = what)
                expect_identical(rank_error(x, y, k = 1, align = TRUE), same, label = what)
            } else {
                name <- strsplit(r$expected, " ", fixed = TRUE)[[1]][[2]]
                for (align in c(FALSE, TRUE))
                    expect_error(rank_error(x, y, k = 1, align = align), sprintf("\"%s\"", name), label = what)
            }
        } else if (r$rule %in% c("quality_k", "max_k", "subset", "progress")) {
            x <- cbind((0:(n - 1) * 7) %% 11, (0:(n - 1) * 3) %% 5)
            y <- cbind((0:(n - 1) * 5) %% 13)
            given <- if (nzchar(r$given)) as.numeric(strsplit(r$given, " ", fixed = TRUE)[[1]]) else integer(0)
            if (r$rule == "quality_k") {
                expect_identical(refused(quality(x, y, k = given)), r$expected == "refused", label = what)
            } else if (r$rule == "max_k") {
                expect_identical(refused(quality(x, y, max_k = given)), r$expected == "refused", label = what)
            } else if (r$rule == "subset") {
                items <- as.integer(given + 1)  # 1-based
                expect_identical(refused(rank_error(x, y, k = 2, items = items)), r$expected == "refused", label = what)
                expect_identical(refused(quality(x, y, k = 2, items = items)), r$expected == "refused", label = what)
                if (!length(items)) expect_error(quality(x, y, k = 2, items = items), "`items` is empty", label = what)
            } else {
                call <- if (r$given == "score") quote(rank_error(x, y, k = 2, progress = TRUE))
                        else quote(quality(x, y, k = 2, progress = TRUE))
                shown <- capture.output(eval(call), type = "message")
                expect_true(any(grepl("100%", shown, fixed = TRUE)), label = what)
            }
        } else if (r$rule == "quality_items") {
            expect_identical(refused(tovi:::check_item_count(n, tovi:::for_quality)), r$expected == "refused",
                             label = what)
        } else if (r$rule == "shapes") {
            core <- tovi:::contract()
            got <- c(sums = core$quality_sums, curves = core$quality_curves, per_item = core$quality_per_item)
            expect_identical(got[[r$given]], as.integer(r$expected), label = what)
            expect_identical(length(tovi:::quality_curve_names), core$quality_curves, label = what)
            expect_identical(length(tovi:::quality_item_names), core$quality_per_item, label = what)
        } else if (r$rule == "sample_draw") {
            given <- strsplit(r$given, " ", fixed = TRUE)[[1]]
            # R's seeds are doubles, whole up to 2^53: a larger one is Python's and the tool's alone.
            if (as.numeric(given[[2]]) < 2^53) {
                n <- as.integer(r$n)
                x <- cbind(seq_len(n) %% 7, (seq_len(n) * 3) %% 11)
                q <- quality(x, x[, 1, drop = FALSE], sample = as.numeric(given[[1]]), seed = as.numeric(given[[2]]),
                             max_k = 1)
                expect_identical(q$sample - 1L, as.integer(strsplit(r$expected, " ", fixed = TRUE)[[1]]), label = what)
            }
        } else if (r$rule == "sample_size") {
            given <- strsplit(r$given, " ", fixed = TRUE)[[1]]
            n <- as.integer(r$n)
            if (given[[1]] == "score") {
                # This package's score draws no sample: the rule as the core states it.
                expect_identical(is.null(.Call(tovi:::C_tovi_check_sample_r, as.double(n), as.double(given[[2]]), 0L)),
                                 r$expected == "ok", label = what)
            } else {
                x <- cbind(seq_len(n) %% 7, (seq_len(n) * 3) %% 11)
                call <- function() suppressWarnings(quality(x, x[, 1, drop = FALSE], sample = as.numeric(given[[2]])))
                if (r$expected == "ok") expect_length(call()$sample, as.integer(given[[2]]))
                else expect_error(call(), sprintf("`sample = %s`: a sample of %s items", given[[2]], given[[2]]),
                                  fixed = TRUE, label = what)
            }
        } else if (r$rule == "shepard_pairs") {
            if (r$given == "default") {
                expect_identical(tovi:::shepard_limits()[[1L]], as.numeric(r$expected), label = what)
            } else {
                x <- matrix(as.double(1:6), ncol = 2)
                call <- function() shepard(x, x, max_pairs = as.numeric(r$given), bins = 0)
                if (r$expected == "refused") expect_error(call(), "max_pairs", label = what) else expect_silent(call())
            }
        } else if (r$rule == "plotly_js") {
            # The core's verdict, and report()'s: a copy told apart by its text.
            words <- strsplit(r$given, " ", fixed = TRUE)[[1]]
            folder <- tempfile()
            dir.create(folder)
            writeLines("/* the named copy */", file.path(folder, "named.js"))
            writeLines("/* the variable's copy */", file.path(folder, "variable.js"))
            named <- if ("named" %in% words) file.path(folder, "named.js")
                     else if ("named_missing" %in% words) file.path(folder, "absent.js")
            variable <- if ("variable" %in% words) file.path(folder, "variable.js")
                        else if ("variable_missing" %in% words) file.path(folder, "absent.js")
                        else if ("empty_variable" %in% words) "" else NA
            rule <- .Call(tovi:::C_tovi_plotly_js_r, named, if (is.na(variable)) "" else variable)
            if (r$expected == "refused") {
                expect_identical(rule$source, if (is.null(named)) "variable" else "named", label = what)
            } else {
                expect_identical(rule$source, r$expected, label = what)
            }
            old <- Sys.getenv("TOVI_PLOTLY_JS", unset = NA)
            if (is.na(variable)) Sys.unsetenv("TOVI_PLOTLY_JS") else Sys.setenv(TOVI_PLOTLY_JS = variable)
            page <- file.path(folder, "page.html")
            x <- cbind(c(0, 1, 3, 7), c(1, 0, 2, 2))
            call <- function() suppressWarnings(report(x, x[, 1, drop = FALSE], k = 1, file = page, plotly_js = named))
            found <- any(file.exists(c(.Call(tovi:::C_tovi_plotly_js_r, NULL, "")$system,
                                       system.file("htmlwidgets", "lib", "plotlyjs", "plotly-latest.min.js",
                                                   package = "plotly"))))
            if (r$expected == "refused") {
                expect_error(call(), "is not a file", label = what)
            } else if (r$expected == "searched" && !found) {
                expect_error(call(), "found none", label = what)
            } else {
                call()
                text <- readChar(page, file.info(page)$size, useBytes = TRUE)
                expect_identical(grepl("the named copy", text, fixed = TRUE), r$expected == "named", label = what)
                expect_identical(grepl("the variable's copy", text, fixed = TRUE), r$expected == "variable", label = what)
            }
            if (is.na(old)) Sys.unsetenv("TOVI_PLOTLY_JS") else Sys.setenv(TOVI_PLOTLY_JS = old)
            unlink(folder, recursive = TRUE)
        } else if (r$rule == "pairing") {
            pairing_rule(strsplit(r$given, " ", fixed = TRUE)[[1]], strsplit(r$expected, " ", fixed = TRUE)[[1]], what)
        } else if (r$rule == "matrix_labels") {
            matrix_labels_rule(r$given, r$expected, what)
        } else if (r$rule %in% c("matrix_hint", "similarity_hint")) {
            square <- hint_fixture(r$given, n)
            y <- cbind((0:(n - 1) * 3) %% 7)
            if (r$given == "labelled") {
                dimnames(square) <- list(letters[seq_len(n)], letters[seq_len(n)])
                rownames(y) <- letters[seq_len(n)]
            }
            matrix <- r$rule == "similarity_hint"
            said <- NULL
            withCallingHandlers(rank_error(square, y, k = 1, metric = if (matrix) "precomputed" else "euclidean",
                                           embedding_metric = "euclidean"),
                                warning = function(w) {
                                    said <<- c(said, conditionMessage(w))
                                    invokeRestart("muffleWarning")
                                })
            hint <- if (matrix) "metric = \"precomputed\" expects dissimilarities" else "metric = \"precomputed\" reads it as one"
            expect_identical(any(grepl(hint, said, fixed = TRUE)), r$expected == "warning", label = what)
        } else if (r$rule == "class_labels") {
            x <- cbind((0:(n - 1) * 7) %% 11, (0:(n - 1) * 3) %% 5)
            labels <- strsplit(r$given, " ", fixed = TRUE)[[1]]
            labels[labels == "NA"] <- NA
            if (r$expected == "refused") {
                expect_error(quality(x, x[, 1, drop = FALSE], labels = labels), "no item has a label", label = what)
            } else {
                labelled <- as.integer(strsplit(r$expected, " ", fixed = TRUE)[[1]][[2]])
                said <- NULL
                q <- withCallingHandlers(quality(x, x[, 1, drop = FALSE], labels = labels),
                                         warning = function(w) {
                                             said <<- c(said, conditionMessage(w))
                                             invokeRestart("muffleWarning")
                                         })
                expect_identical(q$labelled, labelled, label = what)
                expect_identical(any(grepl(sprintf("%d of %d items have no label", n - labelled, n), said, fixed = TRUE)),
                                 labelled < n, label = what)
            }
        } else if (r$rule == "request") {
            expect_identical(request_verdict(n, r$given), r$expected, label = what)
        } else {
            fail(sprintf("a rule this host does not know: %s", r$rule))
        }
    }
})
