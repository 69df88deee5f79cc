#include "table_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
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
    if (r.ec == std::errc::result_out_of_range) return Parsed::out_of_range;
    return std::isnan(value) ? Parsed::missing : Parsed::number;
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
                    f.text = line.substr(start, q - start);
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

Separator detect_separator(std::string_view first_line) {
    if (first_line.find('\t') != std::string_view::npos) return Separator::tab;
    if (first_line.find(',') != std::string_view::npos) return Separator::comma;
    if (first_line.find(';') != std::string_view::npos) return Separator::semicolon;
    return Separator::whitespace;
}

// Text beyond the first field, or a lone text field, makes a header; text
// in the first field alone may be the name of the first item.
bool looks_like_header(const std::vector<Field> &fields, Choice names) {
    double v;
    const std::size_t from = names == Choice::no || fields.size() == 1 ? 0 : 1;
    for (std::size_t i = from; i < fields.size(); ++i)
        if (parse_number(fields[i], v) == Parsed::text) return true;
    // pandas writes an unnamed frame with its index as ",0,1,2,...": numbers
    // all, but a header, and read as data it would add an index coordinate.
    if (fields.size() < 3 || !fields[0].text.empty()) return false;
    for (std::size_t i = 1; i < fields.size(); ++i)
        if (fields[i].text != std::to_string(i - 1)) return false;
    return true;
}

// Yields the lines of the text, without their CR LF or LF.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view &line) {
        if (pos_ >= text_.size()) return false;
        std::size_t nl = text_.find('\n', pos_);
        if (nl == std::string_view::npos) nl = text_.size();
        line = text_.substr(pos_, nl - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = nl + 1;
        ++number_;
        return true;
    }
    long long number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    long long number_ = 0;
};

}  // namespace

Table parse_table(std::string_view text, const std::string &name, const ReadOptions &options) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Blank lines at the end are no items; elsewhere they are rows like any.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty()) throw Refusal(name + ": empty file");

    Lines lines(text);
    std::string_view line;
    lines.next(line);

    Table t;
    t.separator = options.separator == Separator::detect ? detect_separator(line) : options.separator;
    const Splitter splitter(name, t.separator);

    std::vector<Field> fields;
    splitter.split(line, 1, fields);
    std::vector<std::string> header;
    t.has_header = options.header == Choice::yes || (options.header == Choice::detect && looks_like_header(fields, options.names));
    if (t.has_header) {
        for (const Field &f : fields) header.push_back(unquoted(f));
        if (!lines.next(line)) throw Refusal(name + ": a header row and no data rows");
        splitter.split(line, lines.number(), fields);
    }

    // The first data row fixes the width and settles the names column.
    const long long first_data_line = lines.number();
    const std::size_t width = fields.size();
    bool named = false;
    if (options.names == Choice::yes) {
        named = true;
    } else if (options.names == Choice::detect) {
        double v;
        named = (t.has_header && !header.empty() && header[0].empty()) ||
                (t.has_header && header.size() + 1 == width) ||  // R's write.table leaves the names unlabelled
                (!fields.empty() && parse_number(fields[0], v) == Parsed::text);
    }
    if (width == 0) splitter.refuse(first_data_line, 0, "no fields");
    if (t.has_header && header.size() != width && !(named && header.size() + 1 == width))
        splitter.refuse(first_data_line - 1, 0,
                        "the header has " + std::to_string(header.size()) + " fields, the data rows " +
                            std::to_string(width));
    const std::size_t first = named ? 1 : 0;
    if (width <= first) splitter.refuse(first_data_line, 0, "no coordinate columns, only item names");
    t.cols = static_cast<long long>(width - first);

    // Every remaining line is an item (or is refused), so the matrix can be
    // filled in its final, column-major place.
    const std::size_t rows = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1 -
                             (t.has_header ? 1 : 0);
    const std::size_t cols = static_cast<std::size_t>(t.cols);
    if (rows > INT_MAX) splitter.refuse(first_data_line, 0, "more items than the module can take");
    t.values.resize(rows * cols);
    if (named) t.names.reserve(rows);
    while (true) {
        if (fields.size() != width)
            splitter.refuse(lines.number(), fields.size() > width ? width + 1 : 0,
                            std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                                ", expected " + std::to_string(width) + " as on line " +
                                std::to_string(first_data_line));
        if (named) t.names.push_back(unquoted(fields[0]));
        double *item = t.values.data() + t.rows;
        for (std::size_t c = first; c < width; ++c) {
            double v = 0;
            switch (parse_number(fields[c], v)) {
                case Parsed::number:
                    break;
                case Parsed::missing:
                    v = missing_code;
                    t.has_missing = true;
                    break;
                case Parsed::text:
                    splitter.refuse(lines.number(), c + 1, "not a number: " + shown(fields[c].text));
                case Parsed::out_of_range:
                    splitter.refuse(lines.number(), c + 1, "number out of range: " + shown(fields[c].text));
            }
            item[(c - first) * rows] = v;
        }
        ++t.rows;
        if (!lines.next(line)) break;
        splitter.split(line, lines.number(), fields);
    }
    return t;
}

Table read_table(const std::string &path, const ReadOptions &options) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) throw Refusal("cannot read " + path + ": " + std::strerror(errno));
    std::string text;
    // Where the size is known, a large table is read in one go, in place.
    if (struct stat st; ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        text.resize(static_cast<std::size_t>(st.st_size));
        text.resize(std::fread(text.data(), 1, text.size(), file));
    }
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    if (failed) throw Refusal("cannot read " + path + ": " + std::strerror(error));
    return parse_table(text, path, options);
}

}  // namespace tovi_cli
