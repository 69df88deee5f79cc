# The package's version is the one of the CMake project it was made from
# (r/build_package.sh writes it into DESCRIPTION); CTest passes that version.

test_that("the package's version is the CMake project version", {
    expected <- Sys.getenv("TOVI_EXPECTED_VERSION")
    skip_if(expected == "", "TOVI_EXPECTED_VERSION (the CMake project version) is not set")
    expect_identical(as.character(utils::packageVersion("tovi")), expected)
})

test_that("the installed package says what changed in its version, how to cite it, and carries its docs", {
    skip_if_not_installed("xml2")  # news() reads NEWS.md with commonmark and xml2
    version <- as.character(utils::packageVersion("tovi"))
    expect_true(version %in% utils::news(package = "tovi")$Version)
    expect_warning(cited <- utils::citation("tovi"), NA)
    expect_match(format(cited, style = "text"), paste("R package version", version), fixed = TRUE)
    # The help pages send the reader to these files of the installed copy.
    files <- system.file(c("README.md", "LICENSE.txt", "docs/quality.md", "docs/score.md", "docs/r.md"),
                         package = "tovi")
    expect_true(all(nzchar(files)))
    expect_match(readLines(files[[2]], n = 1L), "MIT License", fixed = TRUE)
})
