// The report page's data as docs/report.md writes it: one JSON text, long
// arrays as base64 of their little-endian bytes, each double's exact bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovi_cli {

// {"f64": "..."}: the doubles' bits (NaN where a value is missing).
std::string f64_array(const std::vector<double> &values);
// {"i32": "..."}: 32-bit integers. Every value must fit.
std::string i32_array(const std::vector<std::int32_t> &values);
// A figure: the shortest text that reads back as the same double; null for
// NaN or an infinity, which JSON lacks.
std::string json_number(double value);
// A JSON string, "</" written "<\/" so that no value closes the script.
std::string json_string(const std::string &text);
// A string, or null.
std::string json_string_or_null(const std::optional<std::string> &text);
// A list of strings; entries without a value null.
std::string json_strings(const std::vector<std::optional<std::string>> &texts);

// An object built member by member, in order.
class JsonObject {
  public:
    JsonObject &add(const std::string &name, const std::string &json_value);
    std::string text() const { return "{" + members_ + "}"; }

  private:
    std::string members_;
};

// The template with its two placeholder lines (docs/report.md) filled:
// the plotting script inline (its "</script" written "<\/script"), and the
// data. Throws Refusal when the template lacks a placeholder line.
std::string fill_template(const std::string &page, const std::string &plotting_script, const std::string &data);

}  // namespace tovi_cli
