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
            expect_identical(warned, r$expected == "warning", label = what)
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
        } else {
            fail(sprintf("a rule this host does not know: %s", r$rule))
        }
    }
})
