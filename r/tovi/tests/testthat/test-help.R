# Every exported function has a help page with an example, which R CMD
# check runs; a new export without one fails here, naming it.

test_that("every export has a help page with examples", {
    pages <- tools::Rd_db("tovi")
    skip_if(length(pages) == 0L, "the installed package has no help pages (installed without them)")
    with_examples <- unlist(lapply(pages, function(page) {
        tags <- vapply(page, function(section) attr(section, "Rd_tag"), character(1))
        if (!"\\examples" %in% tags) return(character(0))
        unlist(lapply(page[tags == "\\alias"], as.character))
    }))
    lacking <- setdiff(getNamespaceExports("tovi"), with_examples)
    expect_identical(lacking, character(0), label = "exports without a help page with examples")
})
