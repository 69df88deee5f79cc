# The package's version is the one of the CMake project it was made from
# (r/build_package.sh writes it into DESCRIPTION); CTest passes that version.

test_that("the package's version is the CMake project version", {
    expected <- Sys.getenv("TOVI_EXPECTED_VERSION")
    skip_if(expected == "", "TOVI_EXPECTED_VERSION (the CMake project version) is not set")
    expect_identical(as.character(utils::packageVersion("tovi")), expected)
})
