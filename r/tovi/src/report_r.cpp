// R's side of the report page: each item's nearest lists (the extension's
// tovi_nearest, compiled into the package with the rest of the core), the
// page's encodings (base64 of little-endian bytes, JSON strings) and where
// plotly.js is looked for (the core's rule).
#include <cstdio>
#include <string>
#include <vector>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "tovi_ext.h"
#include "watch.h"

// Each side as tovi_r_score takes it; with want_x 0 the reference's lists
// are not made (xlists is not written).
extern "C" void tovi_nearest_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                               const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                               const int *nitem, const int *complete, const int *threads, const int *k,
                               const int *want_x, const int *progress, int *xlists, int *ylists, int *status) {
    tovi_request q{};
    q.nitem = *nitem;
    q.x = {xvalues, *xlayout, *xdim, *xmetric};
    q.y = {yvalues, *ylayout, *ydim, *ymetric};
    q.complete = *complete;
    q.threads = *threads;
    try {
        Outcome outcome = Outcome::done;
        *status = run_watched(q, *nitem, *progress != 0, outcome, [&](const tovi_request &r) {
            return tovi_nearest(&r, *k, *want_x != 0 ? xlists : nullptr, ylists);
        });
        if (outcome == Outcome::interrupted) *status = TOVI_CANCELLED;
    } catch (...) {
        *status = TOVI_NO_MEMORY;
    }
}

namespace {
constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

// A raw vector's bytes as base64.
extern "C" SEXP tovi_base64_r(SEXP bytes) {
    const unsigned char *b = RAW(bytes);
    const std::size_t n = static_cast<std::size_t>(Rf_xlength(bytes));
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (static_cast<unsigned>(b[i]) << 16) | (static_cast<unsigned>(b[i + 1]) << 8) | b[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
    }
    if (i < n) {
        const unsigned v = (static_cast<unsigned>(b[i]) << 16) | (i + 1 < n ? static_cast<unsigned>(b[i + 1]) << 8 : 0);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return Rf_mkString(out.c_str());
}

// Each string of a character vector (UTF-8) as a JSON string, NA as null,
// "</" written "<\/" so that no value closes the page's script.
extern "C" SEXP tovi_json_strings_r(SEXP texts) {
    const R_xlen_t n = Rf_xlength(texts);
    SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
    for (R_xlen_t i = 0; i < n; ++i) {
        SEXP s = STRING_ELT(texts, i);
        if (s == NA_STRING) {
            SET_STRING_ELT(out, i, Rf_mkChar("null"));
            continue;
        }
        const char *c = Rf_translateCharUTF8(s);
        std::string j = "\"";
        char previous = 0;
        for (; *c; ++c) {
            const unsigned char u = static_cast<unsigned char>(*c);
            if (*c == '"' || *c == '\\') {
                j += '\\';
                j += *c;
            } else if (u < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", u);
                j += code;
            } else if (*c == '/' && previous == '<') {
                j += "\\/";
            } else {
                j += *c;
            }
            previous = *c;
        }
        j += '"';
        SET_STRING_ELT(out, i, Rf_mkCharCE(j.c_str(), CE_UTF8));
    }
    UNPROTECT(1);
    return out;
}

// Where plotly.js is looked for: list(source, system), source "named",
// "variable" or "searched" for the caller's copy (a string, or NULL) and
// TOVI_PLOTLY_JS's value, system the system's copies in order.
extern "C" SEXP tovi_plotly_js_r(SEXP named, SEXP variable) {
    auto text = [](SEXP v) -> const char * {
        return Rf_isString(v) && Rf_xlength(v) == 1 && STRING_ELT(v, 0) != NA_STRING ? CHAR(STRING_ELT(v, 0)) : nullptr;
    };
    const int source = tovi_plotly_js_source(text(named), text(variable));
    int count = 0;
    while (tovi_plotly_js_system_path(count) != nullptr) ++count;
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(names, 0, Rf_mkChar("source"));
    SET_STRING_ELT(names, 1, Rf_mkChar("system"));
    SET_VECTOR_ELT(out, 0, Rf_mkString(source == TOVI_PLOTLY_NAMED      ? "named"
                                       : source == TOVI_PLOTLY_VARIABLE ? "variable"
                                                                        : "searched"));
    SEXP paths = PROTECT(Rf_allocVector(STRSXP, count));
    for (int i = 0; i < count; ++i) SET_STRING_ELT(paths, i, Rf_mkChar(tovi_plotly_js_system_path(i)));
    SET_VECTOR_ELT(out, 1, paths);
    Rf_setAttrib(out, R_NamesSymbol, names);
    UNPROTECT(3);
    return out;
}
