// Path export and import text (path_text.h).
#include "editor/paths/path_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace fyr_editor {

// Indexed by PathExportFormat, as is kForms below; the two tables must keep the same order.
const char *const kPathExportFormatNames[kPathExportFormatCount] = {"C", "C++", "C#", "Rust", "Python", "JSON"};

// The request has to match what ParsePathFloats accepts: one flat array, x, y, z in turn and at
// least 4 nodes. Keys or nested brackets in an answer would make the import fail.
const char kPathAiPrompt[] =
    "Generate a 3D path as a flat JSON array of floats representing x, y, z triplets.\n"
    "The output must be a single JSON array with no keys or nesting, just numbers.\n"
    "Each group of 3 consecutive floats is one node: [x1, y1, z1, x2, y2, z2, ...].\n"
    "Requirements:\n"
    "- Minimum 4 nodes (12 floats), typical paths use 16-64 nodes.\n"
    "- The path forms a catmull-rom spline, so nodes are control points, not final positions.\n"
    "- Coordinates are in 3D space: +Y is up, +Z is forward, +X is right.\n"
    "- Keep values in a reasonable range (e.g. -5.0 to 5.0).\n"
    "- The first and last 1-2 nodes act as hidden control points for spline tangents.\n"
    "\n"
    "Example output for a simple helix with 16 nodes:\n"
    "[\n"
    "  0.0, 0.0, 0.0, 0.5, 0.25, 0.0, 1.0, 0.5, 0.5,\n"
    "  0.5, 0.75, 1.0, 0.0, 1.0, 1.0, -0.5, 1.25, 0.5,\n"
    "  -1.0, 1.5, 0.0, -0.5, 1.75, -0.5, 0.0, 2.0, -1.0,\n"
    "  0.5, 2.25, -0.5, 1.0, 2.5, 0.0, 0.5, 2.75, 0.5,\n"
    "  0.0, 3.0, 1.0, -0.5, 3.25, 0.5, -1.0, 3.5, 0.0,\n"
    "  -0.5, 3.75, -0.5\n"
    "]\n"
    "\n"
    "Now generate a path for: [DESCRIBE YOUR PATH HERE]";

namespace {

struct ExportForm {
    const char *header;  // may hold one %d: the float count
    const char *suffix;  // after each number
    const char *footer;
};

// One row per format, in enum order. The C, C++ and Rust headers state the float count; the other
// three have no place for it.
constexpr ExportForm kForms[kPathExportFormatCount] = {
    {"const float path_name[%d] = {\n", "f", "};\n"},
    {"constexpr std::array<float, %d> path_name = {{\n", "f", "}};\n"},
    {"static readonly float[] PathName = {\n", "f", "};\n"},
    {"const PATH_NAME: [f32; %d] = [\n", "", "];\n"},
    {"path_name = [\n", "", "]\n"},
    {"[\n", "", "]\n"},
};

// Six decimals as "%f" prints them in the C locale, whatever the locale.
void AppendNumber(std::string *text, f32 value, const char *suffix) {
    // Large enough for every finite float: the greatest has 39 digits before the point, which with
    // sign, point and six decimals makes 47 characters.
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, (double)value, std::chars_format::fixed, 6);
    text->append(buffer, result.ec == std::errc() ? result.ptr : buffer);
    text->append(suffix);
}

}  // namespace

std::string FormatPathExport(i32 format, const PathNodeList &nodes) {
    std::string text;
    if (format < 0 || format >= kPathExportFormatCount || nodes.empty()) return text;
    const ExportForm &form = kForms[format];
    char header[64];
    // The count is passed for every format; snprintf ignores it where the header has no %d. At
    // 1024 nodes it is 3072 and the longest header takes 49 characters, so 64 suffice.
    snprintf(header, sizeof header, form.header, (int)(3 * nodes.size()));
    text += header;
    const size_t n = nodes.size();
    for (size_t i = 0; i < n; ++i) {
        if (i % 8 == 0) text += '\t';
        AppendNumber(&text, nodes[i].x, form.suffix);
        text += ", ";
        AppendNumber(&text, nodes[i].y, form.suffix);
        text += ", ";
        AppendNumber(&text, nodes[i].z, form.suffix);
        // The eighth node of a line ends it with a comma and a newline, and the next node starts
        // with a tab. The last node gets a newline without a comma, since JSON allows no trailing
        // comma.
        if (i + 1 < n) text += (i + 1) % 8 == 0 ? ", \n" : ", ";
        else text += '\n';
    }
    return text + form.footer;
}

namespace {

// Commas count as plain white space, so "1 2" and "1,,2" both read as two numbers.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the plain decimal number at text[p..end) (0: none): an
// optional sign, digits with an optional fraction, an optional exponent.
size_t NumberLength(const std::string &text, size_t p, size_t end) {
    size_t q = p;
    if (q < end && (text[q] == '-' || text[q] == '+')) ++q;
    // Counts the digits on both sides of the point together, so ".5" and "5." are numbers while
    // "." or a lone sign gives length 0.
    size_t digits = 0;
    while (q < end && IsDigit(text[q])) ++q, ++digits;
    if (q < end && text[q] == '.') {
        ++q;
        while (q < end && IsDigit(text[q])) ++q, ++digits;
    }
    if (digits == 0) return 0;
    if (q < end && (text[q] == 'e' || text[q] == 'E')) {
        size_t e = q + 1;
        if (e < end && (text[e] == '-' || text[e] == '+')) ++e;
        // An "e" without digits after it is left out of the length: "1e" gives 1, and ReadNumber
        // then rejects it because "e" is no separator.
        if (e < end && IsDigit(text[e])) {
            while (e < end && IsDigit(text[e])) ++e;
            q = e;
        }
    }
    return q - p;
}

// The number at p as a finite float; false when there is none, when it runs
// into other characters, or when it lies beyond the float range.
bool ReadNumber(const std::string &text, size_t p, size_t end, f32 *value, size_t *length) {
    *length = NumberLength(text, p, end);
    if (*length == 0) return false;
    const size_t after = p + *length;
    // Stops "1.5abc" or "1-2" from being read as a number followed by something else.
    if (after < end && !IsSeparator(text[after])) return false;
    // std::from_chars accepts a leading minus but no plus, so the plus is stepped over.
    const size_t skip = text[p] == '+' ? 1 : 0;
    double parsed = 0.0;
    const std::from_chars_result result = std::from_chars(text.data() + p + skip, text.data() + after, parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + after) return false;
    // A value such as 1e39 fits a double but not a float, and converting it would be undefined; it
    // is refused before the cast.
    if (!std::isfinite(parsed) || std::fabs(parsed) > (double)std::numeric_limits<f32>::max()) return false;
    *value = (f32)parsed;
    return true;
}

// The shared failure exit: it empties the nodes, sets the message and returns false, so that a
// caller can return its result directly.
bool Fail(std::string *error, PathNodeList *nodes, std::string message) {
    nodes->clear();
    *error = std::move(message);
    return false;
}

}  // namespace

bool ParsePathFloats(const std::string &text, PathNodeList *nodes, std::string *error) {
    nodes->clear();
    error->clear();
    // Text before the first "[" and after the last "]" is skipped. A bracket in between is not:
    // "[[1, 2, 3]]" fails with an invalid number at position 1.
    const size_t open = text.find('[');
    if (open == std::string::npos) return Fail(error, nodes, "No opening '[' found. Expected a flat JSON array of floats.");
    const size_t close = text.rfind(']');
    if (close == std::string::npos || close <= open) return Fail(error, nodes, "No closing ']' found.");
    std::vector<f32> values;
    for (size_t p = open + 1; p < close;) {
        while (p < close && IsSeparator(text[p])) ++p;
        if (p >= close) break;
        f32 value = 0.0f;
        size_t length = 0;
        if (!ReadNumber(text, p, close, &value, &length))
            return Fail(error, nodes, "Invalid number at position " + std::to_string(p) + ".");
        values.push_back(value);
        // The length is at least 1 here, so the loop advances with every number.
        p += length;
    }
    const size_t k = values.size();
    if (k == 0) return Fail(error, nodes, "No numbers found in the array.");
    // Checked before dividing, so that leftover floats are reported rather than dropped: 13 floats
    // would make four nodes and one stray value.
    if (k % 3 != 0)
        return Fail(error, nodes,
                    "Float count (" + std::to_string(k) + ") is not divisible by 3. Each node needs x, y, z.");
    const size_t n = k / 3;
    if (n < 4) return Fail(error, nodes, "Need at least 4 nodes (12 floats). Got " + std::to_string(n) + " nodes.");
    if (n > kMaxPathNodes)
        return Fail(error, nodes,
                    "Too many nodes (" + std::to_string(n) + "). At most " + std::to_string(kMaxPathNodes) + ".");
    // The nodes are filled only after all checks have passed; values 3, 4 and 5 become node 1.
    nodes->resize(n);
    for (size_t i = 0; i < n; ++i) (*nodes)[i] = {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
    return true;
}

}  // namespace fyr_editor
