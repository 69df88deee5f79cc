#include "table_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "error.h"

namespace tovi_cli {

namespace {

struct Field {
    std::string_view text;  // inside the quotes when quoted
    bool quoted = false;
    bool escaped = false;  // holds a doubled quote
};

enum class Parsed { number, missing, text, out_of_range };

Parsed parse_number(const Field &f, double &value) {
    if (f.escaped) return Parsed::text;
    std::string_view s = f.text;
    if (s.empty() || s == "NA") return Parsed::missing;
    // from_chars takes no leading plus, which other writers emit.
    if (s[0] == '+' && s.size() > 1 && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (r.ptr != s.data() + s.size() || r.ec == std::errc::invalid_argument) return Parsed::text;
    if (r.ec == std::errc::result_out_of_range) {
        // Too small reads as what it rounds to, 0 or the nearest subnormal,
        // as strtod gives it; too large has no double.
        const std::string copy(s);
        value = std::strtod(copy.c_str(), nullptr);
        if (std::isinf(value)) return Parsed::out_of_range;
    }
    if (std::isnan(value) || tovi_is_missing(value)) return Parsed::missing;
    return Parsed::number;
}

// A field as it can be shown in a one-line message, however long or binary.
std::string shown(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (s.size() > 40) out += "...";
    return "'" + out + "'";
}

std::string unquoted(const Field &f) {
    if (!f.escaped) return std::string(f.text);
    std::string out;
    for (std::size_t i = 0; i < f.text.size(); ++i) {
        out += f.text[i];
        if (f.text[i] == '"') ++i;  // the second of a doubled quote
    }
    return out;
}

class Splitter {
  public:
    Splitter(const std::string &name, Separator sep) : name_(name), sep_(sep) {
        delimiter_ = sep == Separator::comma ? ',' : sep == Separator::tab ? '\t' : sep == Separator::semicolon ? ';' : 0;
    }

    [[noreturn]] void refuse(long long line, std::size_t column, const std::string &why) const {
        throw Refusal(name_ + ":" + std::to_string(line) + (column ? ":" + std::to_string(column) : "") + ": " + why);
    }

    void split(std::string_view line, long long number, std::vector<Field> &fields) const {
        fields.clear();
        std::size_t pos = 0;
        const std::size_t n = line.size();
        while (true) {
            while (pos < n && blank(line[pos])) ++pos;
            if (!delimiter_ && pos == n) return;
            Field f;
            if (pos < n && line[pos] == '"') {
                const std::size_t start = ++pos;
                while (true) {
                    const std::size_t q = line.find('"', pos);
                    if (q == std::string_view::npos) refuse(number, fields.size() + 1, "quote not closed on this line");
                    if (q + 1 < n && line[q + 1] == '"') {
                        f.escaped = true;
                        pos = q + 2;
                        continue;
                    }
                    // Blanks at the ends of a quoted field go as they do
                    // outside quotes, so " a" and a name the same item.
                    std::size_t from = start, to = q;
                    while (from < to && blank(line[from])) ++from;
                    while (to > from && blank(line[to - 1])) --to;
                    f.text = line.substr(from, to - from);
                    pos = q + 1;
                    break;
                }
                f.quoted = true;
                const std::size_t closed = pos;
                while (pos < n && blank(line[pos])) ++pos;
                if (pos < n && (delimiter_ ? line[pos] != delimiter_ : pos == closed))
                    refuse(number, fields.size() + 1, "text after a closing quote");
            } else {
                std::size_t end = pos;
                if (delimiter_) {
                    end = line.find(delimiter_, pos);
                    if (end == std::string_view::npos) end = n;
                } else {
                    while (end < n && !blank(line[end])) ++end;
                }
                std::size_t last = end;
                while (last > pos && blank(line[last - 1])) --last;
                f.text = line.substr(pos, last - pos);
                pos = end;
            }
            fields.push_back(f);
            if (pos >= n) return;
            if (delimiter_) ++pos;  // past the delimiter; a trailing one leaves an empty last field
        }
    }

  private:
    bool blank(char c) const { return c == ' ' || (c == '\t' && sep_ != Separator::tab); }

    const std::string &name_;
    Separator sep_;
    char delimiter_;
};

// A number written with a decimal comma, as in "2,5".
bool decimal_comma(std::string_view text) {
    if (text.find(',') == std::string_view::npos) return false;
    std::string dotted(text);
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    double v;
    const auto r = std::from_chars(dotted.data(), dotted.data() + dotted.size(), v);
    return r.ec == std::errc() && r.ptr == dotted.data() + dotted.size();
}

Separator detect_separator(std::string_view first_line) {
    if (first_line.find('\t') != std::string_view::npos) return Separator::tab;
    // Where the decimal mark is a comma, fields are separated by semicolons.
    if (first_line.find(';') != std::string_view::npos) return Separator::semicolon;
    if (first_line.find(',') != std::string_view::npos) return Separator::comma;
    return Separator::whitespace;
}

// A first row is a header only when every field is text (the first may be
// empty, the unlabelled heading of a names column): one number among words is
// a data row whose fault the reader then names.
bool looks_like_header(const std::vector<Field> &fields) {
    double v;
    bool all_text = !fields.empty();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == 0 && fields.size() > 1 && fields[i].text.empty()) continue;
        if (parse_number(fields[i], v) != Parsed::text || decimal_comma(fields[i].text)) all_text = false;
    }
    if (all_text) return true;
    // pandas writes an unnamed frame with its index as ",0,1,2,...": numbers
    // all, but a header, and read as data it would add an index coordinate.
    if (fields.size() < 3 || !fields[0].text.empty()) return false;
    for (std::size_t i = 1; i < fields.size(); ++i)
        if (fields[i].text != std::to_string(i - 1)) return false;
    return true;
}

// Yields the lines of the text, without their CR LF, LF or (in a text
// without any LF, as old Mac programs write it) CR.
class Lines {
  public:
    explicit Lines(std::string_view text)
        : text_(text), end_(text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos ? '\r' : '\n') {}
    // Skips comment lines: those whose first non-blank character is #.
    bool next(std::string_view &line) {
        while (true) {
            if (pos_ >= text_.size()) return false;
            std::size_t nl = text_.find(end_, pos_);
            if (nl == std::string_view::npos) nl = text_.size();
            line = text_.substr(pos_, nl - pos_);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            pos_ = nl + 1;
            ++number_;
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string_view::npos || line[first] != '#') return true;
            ++skipped_;
        }
    }
    long long number() const { return number_; }
    long long comments() const { return skipped_; }

  private:
    std::string_view text_;
    char end_;
    std::size_t pos_ = 0;
    long long number_ = 0;
    long long skipped_ = 0;
};

// Blank lines at the end are no items (elsewhere they are rows like any);
// only whole lines go, so a last row that ends in an empty TSV field keeps it.
std::string_view without_trailing_blank_lines(std::string_view text) {
    while (true) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        const std::size_t cut = text.find_last_of("\n\r");
        const std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
        if (text.find_first_not_of(" \t", start) != std::string_view::npos) return text;
        text = text.substr(0, start);
        if (text.empty()) return text;
    }
}

// Why a field that should be a number is not one, where that can be told.
// A whole row in one field points at the separator before a decimal comma.
std::string hint(std::string_view text, Separator sep, bool whole_row = false) {
    if (!whole_row && sep != Separator::comma && decimal_comma(text)) return " (a decimal comma? numbers are read with a decimal point)";
    static const struct {
        char c;
        Separator sep;
        const char *name;
    } others[] = {{',', Separator::comma, "comma"}, {'\t', Separator::tab, "tab"},
                  {';', Separator::semicolon, "semicolon"}, {' ', Separator::whitespace, "whitespace"}};
    for (const auto &o : others)
        if (o.sep != sep && text.find(o.c) != std::string_view::npos)
            return std::string(" (is the separator ") + o.name + "? see --sep)";
    std::string lower(text);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *word : {"na", "n/a", "null", "none", "nil", "-", "?", ".", "missing"})
        if (lower == word) return " (write a missing value as NA, nan or an empty field)";
    return "";
}

// Text in another encoding than UTF-8 would read as fields of stray bytes.
void check_encoding(std::string_view text, const std::string &name) {
    static const struct {
        std::string_view mark;
        const char *encoding;
    } marks[] = {{{"\xFF\xFE\0\0", 4}, "UTF-32LE"}, {{"\0\0\xFE\xFF", 4}, "UTF-32BE"},
                 {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    for (const auto &m : marks)
        if (text.starts_with(m.mark))
            throw Refusal(name + ": a " + m.encoding + " file (by its byte-order mark): save it as UTF-8");
    const std::string_view first = text.substr(0, text.find('\n'));
    if (first.find('\0') != std::string_view::npos)
        throw Refusal(name + ":1: a NUL byte (UTF-16 or UTF-32 without a byte-order mark?): save it as UTF-8");
}

long long item_limit(const ReadPurpose &purpose) {
    return purpose.max_items > 0 ? purpose.max_items : tovi_max_items();
}

[[noreturn]] void too_many(const std::string &name, const ReadPurpose &purpose) {
    const long long limit = item_limit(purpose);
    throw Refusal(name + ": more than " + std::to_string(limit) + " items (rows); " +
                  (purpose.max_items_why.empty()
                       ? "at most " + std::to_string(limit) + " (2^28 - 1) can be ranked"
                       : purpose.max_items_why) +
                  ": read no further");
}

// Counts, as the text arrives, the lines that can be items (neither blank
// nor comments), so that a file far beyond the limit is refused once it
// passes, not after all of it is read: a header is the one line more.
class RowCounter {
  public:
    void feed(const char *p, std::size_t n) {
        const char *end = p + n;
        while (p < end) {
            if (decided_) {
                const void *nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
                if (!nl) return;
                p = static_cast<const char *>(nl) + 1;
                decided_ = false;
                continue;
            }
            const char c = *p++;
            if (c == '\n' || c == ' ' || c == '\t' || c == '\r') continue;
            decided_ = true;
            if (c != '#') ++rows_;
        }
    }
    long long rows() const { return rows_; }

  private:
    bool decided_ = false;
    long long rows_ = 0;
};

}  // namespace

Table parse_table(std::string_view text, const std::string &name, const ReadOptions &options,
                  const ReadPurpose &purpose) {
    check_encoding(text, name);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text = without_trailing_blank_lines(text);
    if (text.empty()) throw Refusal(name + ": empty file");

    Lines lines(text);
    std::string_view line;
    if (!lines.next(line)) throw Refusal(name + ": no rows, only comment lines (those starting with #)");

    Table t;
    t.separator = options.separator == Separator::detect ? detect_separator(line) : options.separator;
    const Splitter splitter(name, t.separator);

    std::vector<Field> fields;
    splitter.split(line, lines.number(), fields);
    std::vector<std::string> header;
    t.has_header = options.header == Choice::yes || (options.header == Choice::detect && looks_like_header(fields));
    const long long header_line = lines.number();
    if (t.has_header) {
        for (const Field &f : fields) header.push_back(unquoted(f));
        if (!lines.next(line)) throw Refusal(name + ": a header row and no data rows");
        splitter.split(line, lines.number(), fields);
    }

    const long long limit = item_limit(purpose);

    // The first data row fixes the width.
    const long long first_data_line = lines.number();
    t.first_line = first_data_line;
    const std::size_t width = fields.size();
    if (width == 0) splitter.refuse(first_data_line, 0, "no fields");
    const std::string first_field(fields[0].text);

    // Every row's width, without keeping anything: a bad row is found before
    // the matrix is allocated, whatever the first row's width. On the way,
    // the rows whose first field is text: one is a typo, more are names.
    std::size_t rows = 0, text_first = 0;
    bool comments_among_items = false;
    for (Lines pass = lines;;) {
        if (fields.size() != width)
            splitter.refuse(pass.number(), fields.size() > width ? width + 1 : 0,
                            std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                                ", expected " + std::to_string(width) + " as on line " +
                                std::to_string(first_data_line));
        if (++rows > static_cast<std::size_t>(limit)) too_many(name, purpose);
        double v;
        if (text_first < 2 && parse_number(fields[0], v) == Parsed::text) ++text_first;
        if (!pass.next(line)) {
            comments_among_items = pass.comments() > lines.comments();
            break;
        }
        splitter.split(line, pass.number(), fields);
    }

    // The first column holds names when told, when the header marks it (an
    // empty first heading, or one heading short, as R writes it), or when
    // more than one row has text there.
    bool named = false;
    if (options.names == Choice::yes) {
        named = true;
    } else if (options.names == Choice::detect) {
        named = (t.has_header && !header.empty() && header[0].empty()) ||
                (t.has_header && header.size() + 1 == width) || text_first > 1;
    }
    if (t.has_header && header.size() != width && !(named && header.size() + 1 == width))
        splitter.refuse(header_line, 0,
                        "the header has " + std::to_string(header.size()) + " fields, the data rows " +
                            std::to_string(width));
    const std::size_t first = named ? 1 : 0;
    if (width <= first)
        splitter.refuse(first_data_line, 0, "no coordinate columns, only item names" + hint(first_field, t.separator, true));
    t.cols = static_cast<long long>(width - first);
    if (named && t.has_header && header.size() == width) t.names_label = header[0];
    // The last cols headings, whether a names column has one or not.
    if (t.has_header) t.column_labels.assign(header.end() - static_cast<std::ptrdiff_t>(t.cols), header.end());

    // Then the numbers, each into its final, column-major place.
    const std::size_t cols = static_cast<std::size_t>(t.cols);
    t.values.resize(rows * cols);
    if (named) t.names.reserve(rows);
    Lines again(text);
    while (again.number() < first_data_line) again.next(line);
    if (comments_among_items) t.item_lines.reserve(rows);
    const bool ids = options.names == Choice::detect && !named && !purpose.matrix;
    while (true) {
        splitter.split(line, again.number(), fields);
        if (comments_among_items) t.item_lines.push_back(again.number());
        if (named) t.names.push_back(unquoted(fields[0]));
        const std::size_t r = static_cast<std::size_t>(t.rows);
        double *item = t.values.data() + r;
        std::size_t present = 0;
        auto where = [&](std::size_t c) {
            return " (item " + (named ? shown(t.names.back()) : std::to_string(r + 1)) + ", coordinate " +
                   std::to_string(c - first + 1) + ")";
        };
        for (std::size_t c = first; c < width; ++c) {
            double v = 0;
            switch (parse_number(fields[c], v)) {
                case Parsed::number:
                    if (std::isinf(v) && !purpose.matrix)
                        splitter.refuse(again.number(), c + 1,
                                        "infinite value " + shown(fields[c].text) + where(c) +
                                            "; mark a missing coordinate with NA");
                    ++present;
                    break;
                case Parsed::missing:
                    v = missing_code;
                    t.has_missing = true;
                    break;
                case Parsed::text: {
                    std::string why = "not a number: " + shown(fields[c].text) + hint(fields[c].text, t.separator);
                    if (c == 0 && options.names == Choice::detect)
                        why += "; a first column is item names only when more than one row has text there, or with --names";
                    else if (first_data_line == header_line && r == 0 && options.header == Choice::detect)
                        why += "; a first row is a header only when every field is text";
                    splitter.refuse(again.number(), c + 1, why);
                }
                case Parsed::out_of_range:
                    splitter.refuse(again.number(), c + 1,
                                    "number out of range: " + shown(fields[c].text) + where(c) +
                                        ": beyond the largest double");
            }
            item[(c - first) * rows] = v;
        }
        if (present == 0 && !purpose.matrix)
            splitter.refuse(again.number(), 0,
                            "item " + (named ? shown(t.names.back()) : std::to_string(r + 1)) +
                                " has no coordinate present (all missing)");
        ++t.rows;
        if (!again.next(line)) break;
    }
    // The module's rules for columns that look like item ids; --no-names
    // (or --names) says the first column was meant as it is read.
    t.id_like_first_column = ids && tovi_id_like_first_column(t.values.data(), t.rows, t.cols);
    if (t.has_header && !purpose.matrix)
        for (std::size_t c = first; c < width; ++c) {
            // A header one short labels the coordinates alone.
            const std::size_t h = header.size() + 1 == width ? c - 1 : c;
            if ((c > 0 || options.names == Choice::detect) && tovi_id_like_name(header[h].c_str())) {
                t.id_like_heading_column = static_cast<long long>(c - first + 1);
                t.id_like_heading = header[h];
                break;
            }
        }
    return t;
}

Table read_table(const std::string &path, const ReadOptions &options, const ReadPurpose &purpose) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) throw Refusal("cannot read " + path + ": " + std::strerror(errno));
    std::string text;
    // Where the size is known, the text's room is taken at once (untouched
    // until read into). It is read in pieces, each counted as it arrives.
    constexpr std::size_t piece = 1 << 20;
    if (struct stat st; ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        text.reserve(static_cast<std::size_t>(st.st_size) + piece);  // the last, empty read's room too
    const long long limit = item_limit(purpose);
    RowCounter counter;
    while (true) {
        const std::size_t had = text.size();
        text.resize(had + piece);
        const std::size_t got = std::fread(text.data() + had, 1, piece, file);
        text.resize(had + got);
        if (got == 0) break;
        counter.feed(text.data() + had, got);
        if (counter.rows() > limit + 1) {  // more than a header and `limit` items
            std::fclose(file);
            too_many(path, purpose);
        }
    }
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    if (failed) throw Refusal("cannot read " + path + ": " + std::strerror(error));
    return parse_table(text, path, options, purpose);
}

}  // namespace tovi_cli
