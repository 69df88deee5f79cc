# The module is reached only through its registered routines, never by a
# symbol lookup that could find another library's qtovi.

test_that("qtovi and the helpers are registered .C routines, and nothing else is looked up", {
    dll <- getLoadedDLLs()[["tovi"]]
    expect_false(unclass(dll)[["dynamicLookup"]])
    routines <- getDLLRegisteredRoutines(dll)$.C
    expect_setequal(names(routines), c("qtovi", "tovi_count_fractions", "tovi_score_parallel", "tovi_score_sides",
                                       "tovi_quality_r"))
    expect_identical(routines$qtovi$numParameters, 11L)
    expect_identical(routines$tovi_count_fractions$numParameters, 4L)
    expect_identical(routines$tovi_score_parallel$numParameters, 12L)
    expect_identical(routines$tovi_score_sides$numParameters, 16L)
    expect_identical(routines$tovi_quality_r$numParameters, 18L)
})
