# A user interrupt (SIGINT, Ctrl-C) during a long call stops it within about
# a second and ends it with R's own interrupt condition, as base R's calls
# do: error handlers (tryCatch(error = ), try()) let it through, so a
# script's loop stops there. Each case runs in a child R process that the
# test interrupts once it is inside the call, on two threads.

# The child's script: one long call per turn of a loop that would go on
# after an error; `pidfile` is written just before the first call.
interrupt_child <- function(call, pidfile) {
    lib <- dirname(find.package("tovi"))
    c(sprintf(".libPaths(c(%s, .libPaths()))", deparse(lib)),
      "library(tovi)",
      "n <- 30000L",
      "x <- cbind(sin(seq_len(n)), cos(seq_len(n) * 0.7), seq_len(n) %% 97)",
      "y <- x[, 1:2]",
      sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pidfile)),
      call)
}

interrupt_cases <- list(
    list(name = "rank_error in tryCatch(error = )",
         call = c("for (i in 1:3) {",
                  "    r <- tryCatch(rank_error(x, y, k = 10, n_jobs = 2), error = function(e) NA)",
                  "    cat('turn', i, 'ended\\n')",
                  "}",
                  "cat('the loop went on\\n')"),
         status = "non-zero"),
    list(name = "quality in try(), the condition's class seen outside",
         call = c("tryCatch(for (i in 1:3) {",
                  "    r <- try(quality(x, y, k = 10, n_jobs = 2), silent = TRUE)",
                  "    cat('turn', i, 'ended\\n')",
                  "}, interrupt = function(e) cat('caught:', class(e), '\\n'))"),
         status = "zero", shows = "caught: interrupt condition"))

test_that("an interrupt during a call is R's interrupt, not an error", {
    skip_on_os("windows")  # no SIGINT to send
    rscript <- file.path(R.home("bin"), "Rscript")
    children <- lapply(interrupt_cases, function(case) {
        dir <- tempfile("interrupt")
        dir.create(dir)
        files <- file.path(dir, c("child.R", "pid", "out", "status"))
        names(files) <- c("script", "pid", "out", "status")
        writeLines(interrupt_child(case$call, files[["pid"]]), files[["script"]])
        # In the background (system() adds the &), with its exit status kept.
        system(sprintf("(%s --vanilla %s > %s 2>&1; echo $? > %s)", shQuote(rscript), shQuote(files[["script"]]),
                       shQuote(files[["out"]]), shQuote(files[["status"]])), wait = FALSE)
        files
    })
    wait_for <- function(file, seconds) {
        deadline <- Sys.time() + seconds
        while (!file.exists(file) || file.size(file) == 0) {
            if (Sys.time() > deadline) return(FALSE)
            Sys.sleep(0.05)
        }
        TRUE
    }
    # A child that the test leaves behind (a failure) is ended.
    on.exit(for (files in children) {
        if (file.exists(files[["pid"]]) && !file.exists(files[["status"]]))
            tools::pskill(as.integer(readLines(files[["pid"]])), tools::SIGKILL)
    })
    signalled <- list()
    for (i in seq_along(interrupt_cases)) {
        files <- children[[i]]
        started <- wait_for(files[["pid"]], 30)
        expect_true(started, label = paste(interrupt_cases[[i]]$name, ": child started"))
        if (!started) next
        Sys.sleep(0.7)  # well inside the first call, which takes seconds
        tools::pskill(as.integer(readLines(files[["pid"]])), tools::SIGINT)
        signalled[[i]] <- Sys.time()
    }
    for (i in seq_along(interrupt_cases)) {
        case <- interrupt_cases[[i]]
        files <- children[[i]]
        ended <- wait_for(files[["status"]], 20)
        expect_true(ended, label = paste(case$name, ": child ended"))
        if (!ended) next
        status <- as.integer(readLines(files[["status"]]))
        seconds <- as.numeric(difftime(file.mtime(files[["status"]]), signalled[[i]], units = "secs"))
        expect_lt(seconds, 2.5, label = paste(case$name, ": seconds from the interrupt to the child's end"))
        out <- paste(readLines(files[["out"]]), collapse = "\n")
        if (case$status == "zero") expect_identical(status, 0L, label = paste(case$name, ": exit status"))
        else expect_true(status != 0L, label = paste(case$name, ": exit status", status, "\n", out))
        expect_false(grepl("turn 1 ended", out, fixed = TRUE), label = paste(case$name, ": loop stopped\n", out))
        expect_false(grepl("went on", out, fixed = TRUE), label = paste(case$name, ": loop stopped\n", out))
        if (!is.null(case$shows)) expect_match(out, case$shows, fixed = TRUE, label = case$name)
    }
})
