/*
 * Turns scores into text, either a CSV with a row per item or a table with a row per size. Both
 * writers read Scored::score column by column, item j at size k being element j + k * items, so
 * they need the same item count and the same sizes, in the same order, as the scores were made
 * with. A NaN stands for an item without a score: the CSV shows it as NA, while the summary leaves
 * it out of mean and median and counts it.
 */
#include "report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tovi_cli {

std::string csv_field(const std::string &s) {
    // The emptiness test comes before front() and back(), which an empty string does not allow; an
    // empty field is written with no quotes.
    const bool plain = s.find_first_of(",\"\r\n") == std::string::npos && (s.empty() || (s.front() != ' ' && s.back() != ' '));
    if (plain) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

namespace {

std::string fixed(double v) {
    if (std::isnan(v)) return "NA";
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

std::string pad_left(const std::string &s, std::size_t width) {
    // The sizes are unsigned, so the subtraction is reached only when s is shorter than width; a
    // longer text comes back uncut and pushes its row out of line.
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string pad_right(const std::string &s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

std::string format_score(double value) {
    if (std::isnan(value)) return "NA";
    char buffer[64];
    // to_chars writes no closing NUL, so the string ends at r.ptr. It also ignores the locale: the
    // decimal mark is always a point and cannot split a CSV field.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

void write_csv(std::FILE *out, long long items, const std::vector<std::string> &names, const std::string &names_label,
               const std::vector<Size> &sizes, const std::vector<Scored> &results) {
    std::string line = names_label.empty() ? std::string("item") : csv_field(names_label);
    // Embeddings outside, sizes inside: the loops that write the scores must nest the same way, or
    // headings and columns part.
    for (const Scored &r : results)
        for (const Size &s : sizes) line += "," + csv_field(r.embedding + ":" + s.label);
    line += "\n";
    std::fputs(line.c_str(), out);
    const std::size_t n = static_cast<std::size_t>(items);
    for (std::size_t j = 0; j < n; ++j) {
        line = names.empty() ? std::to_string(j + 1) : csv_field(names[j]);
        for (const Scored &r : results)
            for (std::size_t k = 0; k < sizes.size(); ++k) line += "," + format_score(r.score[j + k * n]);
        line += "\n";
        std::fputs(line.c_str(), out);
    }
}

void write_summary(std::FILE *out, long long items, const std::string &setting, const std::vector<Size> &sizes,
                   const std::vector<Scored> &results) {
    const std::size_t n = static_cast<std::size_t>(items);
    std::size_t label_width = 4;
    for (const Size &s : sizes) label_width = std::max(label_width, s.label.size());
    constexpr std::size_t number = 10, count = 6, gap = 4;
    const std::size_t group = 2 * number + count;

    std::fprintf(out, "%lld items, %s; score = mean rank change of an item's neighbours (0: kept)\n\n", items,
                 setting.c_str());
    std::string top = std::string(label_width, ' '), sub = pad_right("size", label_width);
    for (const Scored &r : results) {
        // An embedding's block is at least 26 wide (10 + 10 + 6) and grows with a longer name. The
        // rows below work out the same width again, so change both together.
        const std::size_t width = std::max(group, r.embedding.size());
        top += std::string(gap, ' ') + pad_left(r.embedding, width);
        sub += std::string(gap + width - group, ' ') + pad_left("mean", number) + pad_left("median", number) +
               pad_left("NaN", count);
    }
    std::fprintf(out, "%s\n%s\n", top.c_str(), sub.c_str());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        std::string row = pad_right(sizes[k].label, label_width);
        for (const Scored &r : results) {
            std::vector<double> cells;
            cells.reserve(n);
            // NaN must go before the sort, whose ordering it would break, and before the sum,
            // which it would turn into NaN.
            for (std::size_t j = 0; j < n; ++j)
                if (const double v = r.score[j + k * n]; !std::isnan(v)) cells.push_back(v);
            double mean = NAN, median = NAN;
            if (!cells.empty()) {
                double sum = 0;
                for (double v : cells) sum += v;
                mean = sum / static_cast<double>(cells.size());
                std::sort(cells.begin(), cells.end());
                const std::size_t m = cells.size() / 2;
                // With 1, 2, 4, 9, m is 2 and the median (2 + 4) / 2 = 3; with three values m is
                // 1, the middle one.
                median = cells.size() % 2 ? cells[m] : (cells[m - 1] + cells[m]) / 2;
            }
            const std::size_t width = std::max(group, r.embedding.size());
            row += std::string(gap + width - group, ' ') + pad_left(fixed(mean), number) +
                   pad_left(fixed(median), number) + pad_left(std::to_string(n - cells.size()), count);
        }
        std::fprintf(out, "%s\n", row.c_str());
    }
}

}  // namespace tovi_cli
