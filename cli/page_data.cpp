/*
 * Turns numbers, strings and lists into pieces of one JSON text and sets that text into an HTML
 * template. Arrays become little-endian bytes in a vector and then base64, while strings are
 * escaped for JSON and for the script element that will hold them. JsonObject joins pieces that
 * are already JSON, and fill_template inserts the finished text as it stands. The functions share
 * no state that changes, so they meet only in the text handed from one to the next.
 */
#include "page_data.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "error.h"

namespace tovi_cli {

namespace {

constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<unsigned char> &bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | unsigned{bytes[i + 2]};
        for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
    }
    // One or two bytes remain: they fill the high end of the 24 bits, and "=" stands for each
    // absent byte. The single byte 0x4D gives v = 0x4D0000, sextets 19 and 16, and so "TQ==".
    if (const std::size_t left = bytes.size() - i; left > 0) {
        const unsigned v = (unsigned{bytes[i]} << 16) | (left > 1 ? unsigned{bytes[i + 1]} << 8 : 0u);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += left > 1 ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The value's bytes, least significant first, whatever the machine's order.
template <class Unsigned>
void put_little_endian(Unsigned v, std::vector<unsigned char> &bytes) {
    // The shift picks bytes by value, not by memory layout: the 32-bit value 1 becomes 01 00 00
    // 00.
    for (std::size_t b = 0; b < sizeof v; ++b) bytes.push_back(static_cast<unsigned char>(v >> (8 * b)));
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    // The search resumes after the inserted text, so a replacement is not scanned again. from must
    // not be empty, since an empty string is found at every position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::string f64_array(const std::vector<double> &values) {
    std::vector<unsigned char> bytes;
    bytes.reserve(values.size() * 8);
    for (double v : values) put_little_endian(std::bit_cast<std::uint64_t>(v), bytes);
    return "{\"f64\":\"" + base64(bytes) + "\"}";
}

std::string i32_array(const std::vector<std::int32_t> &values) {
    std::vector<unsigned char> bytes;
    bytes.reserve(values.size() * 4);
    // The unsigned cast keeps the two's complement bits: -1 becomes ff ff ff ff.
    for (std::int32_t v : values) put_little_endian(static_cast<std::uint32_t>(v), bytes);
    return "{\"i32\":\"" + base64(bytes) + "\"}";
}

std::string json_number(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string json_string(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", u);
            out += code;
        } else {
            // Bytes from 0x80 up pass unchanged, so UTF-8 text stays UTF-8.
            out += c;
        }
    }
    // JSON reads "\/" as a plain "/", so a parser gets the original text back.
    return replace_all(out + "\"", "</", "<\\/");
}

std::string json_string_or_null(const std::optional<std::string> &text) { return text ? json_string(*text) : "null"; }

std::string json_strings(const std::vector<std::optional<std::string>> &texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + json_string_or_null(texts[i]);
    return out + "]";
}

JsonObject &JsonObject::add(const std::string &name, const std::string &json_value) {
    // Only the name is escaped here; json_value must already be valid JSON.
    members_ += (members_.empty() ? "" : ",") + json_string(name) + ":" + json_value;
    return *this;
}

std::string fill_template(const std::string &page, const std::string &plotting_script, const std::string &data) {
    static const std::string plotting = "<!-- TOVI_PLOTTING_SCRIPT -->", data_line = "<!-- TOVI_REPORT_DATA -->";
    std::string out;
    bool found_plotting = false, found_data = false;
    for (std::size_t start = 0; start <= page.size();) {
        std::size_t end = page.find('\n', start);
        if (end == std::string::npos) end = page.size();
        const std::string line = page.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(" \t\r"), last = line.find_last_not_of(" \t\r");
        // Trimming lets a placeholder be indented or end in a carriage return, but it must stand
        // alone on its line.
        const std::string marker = first == std::string::npos ? "" : line.substr(first, last - first + 1);
        if (marker == plotting) {
            out += "<script>" + replace_all(plotting_script, "</script", "<\\/script") + "\n</script>";
            found_plotting = true;
        } else if (marker == data_line) {
            // The data is not escaped here: its strings must have come through json_string.
            out += "<script type=\"application/json\" id=\"tovi-data\">" + data + "</script>";
            found_data = true;
        } else {
            out += line;
        }
        // The last line gets no newline of its own, so the page ends as the template does, with or
        // without one.
        if (end == page.size()) break;
        out += '\n';
        start = end + 1;
    }
    if (!found_plotting || !found_data)
        throw Refusal("the report template lacks the line " + (found_plotting ? data_line : plotting) +
                      " (rebuild tovi)");
    return out;
}

}  // namespace tovi_cli
