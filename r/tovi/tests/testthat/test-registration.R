# The module is reached only through its registered routines, never by a
# symbol lookup that could find another library's qtovi.

test_that("qtovi and the helpers are registered routines, and nothing else is looked up", {
    dll <- getLoadedDLLs()[["tovi"]]
    expect_false(unclass(dll)[["dynamicLookup"]])
    routines <- getDLLRegisteredRoutines(dll)
    expect_setequal(names(routines$.C), c("qtovi", "tovi_count_fractions", "tovi_quality_r", "tovi_thread_count",
                                          "tovi_usable_cores", "tovi_shepard_r", "tovi_shepard_limits_r",
                                          "tovi_quality_random_r", "tovi_quality_sample_r", "tovi_nearest_r",
                                          "tovi_score_embeddings_r", "tovi_quality_embeddings_r"))
    expect_identical(routines$.C$qtovi$numParameters, 11L)
    expect_identical(routines$.C$tovi_count_fractions$numParameters, 4L)
    expect_identical(routines$.C$tovi_quality_r$numParameters, 28L)
    expect_identical(routines$.C$tovi_shepard_r$numParameters, 18L)
    expect_identical(routines$.C$tovi_quality_random_r$numParameters, 4L)
    expect_identical(routines$.C$tovi_quality_sample_r$numParameters, 23L)
    expect_identical(routines$.C$tovi_nearest_r$numParameters, 17L)
    expect_identical(routines$.C$tovi_score_embeddings_r$numParameters, 21L)
    expect_identical(routines$.C$tovi_quality_embeddings_r$numParameters, 30L)
    expect_setequal(names(routines$.Call), c("tovi_r_score", "tovi_r_interrupt", "tovi_contract_r",
                                             "tovi_neighbours_r", "tovi_check_sizes_r", "tovi_check_request_r",
                                             "tovi_pairing_r", "tovi_looks_like_r", "tovi_invalid_entry_r",
                                             "tovi_id_like_r", "tovi_metric_degenerate_r", "tovi_check_sample_r",
                                             "tovi_sample_items_r", "tovi_base64_r", "tovi_json_strings_r",
                                             "tovi_plotly_js_r"))
    expect_identical(routines$.Call$tovi_r_score$numParameters, 15L)
    expect_identical(routines$.Call$tovi_r_interrupt$numParameters, 0L)
})
