// Path export texts (all six forms, byte for byte) and the import parser's
// error table, including the numbers it refuses and the node cap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/paths/path_text.h"

namespace {

using fyr_editor::PathNodeList;

// Node i is (i, i/2, -1.25), for example (3, 1.5, -1.25) for i = 3. For the small counts used
// here, these values are exact in binary and in six decimals, so the tests can compare text and
// floats for equality.
PathNodeList Nodes(u32 count) {
    PathNodeList nodes;
    for (u32 i = 0; i < count; ++i) nodes.push_back({(f32)i, 0.5f * (f32)i, -1.25f});
    return nodes;
}

// Builds the expected text of one node with integer arithmetic for y, independent of float
// formatting: i = 3 gives 3 / 2 = 1 and, being odd, "1.500000". The suffix follows each of the
// three numbers.
std::string NodeText(u32 i, const char *suffix) {
    char text[128];
    // The temporary string behind c_str() lives until the end of this full expression, so it must
    // be built inside the call.
    snprintf(text, sizeof text, "%u.000000%s, %s%s, -1.250000%s", i, suffix,
             (std::string(i % 2 ? std::to_string(i / 2) + ".500000" : std::to_string(i / 2) + ".000000")).c_str(),
             suffix, suffix);
    return text;
}

// Nine nodes: one line of eight and one of one.
std::string NineNodeBody(const char *suffix) {
    std::string body = "\t";
    // The eighth node keeps its ", " too, so a full line that is followed by another ends in a
    // comma and a space before the newline.
    for (u32 i = 0; i < 8; ++i) body += NodeText(i, suffix) + ", ";
    return body + "\n\t" + NodeText(8, suffix) + "\n";
}

TEST(PathExport, AllSixFormsOfNineNodes) {
    // The 27 in three of the headers is the float count, 9 nodes times 3, not the node count.
    const struct {
        i32 format;
        const char *header;
        const char *suffix;
        const char *footer;
    } forms[] = {
        {fyr_editor::kPathExportC, "const float path_name[27] = {\n", "f", "};\n"},
        {fyr_editor::kPathExportCpp, "constexpr std::array<float, 27> path_name = {{\n", "f", "}};\n"},
        {fyr_editor::kPathExportCSharp, "static readonly float[] PathName = {\n", "f", "};\n"},
        {fyr_editor::kPathExportRust, "const PATH_NAME: [f32; 27] = [\n", "", "];\n"},
        {fyr_editor::kPathExportPython, "path_name = [\n", "", "]\n"},
        {fyr_editor::kPathExportJson, "[\n", "", "]\n"},
    };
    for (const auto &form : forms)
        EXPECT_EQ(fyr_editor::FormatPathExport(form.format, Nodes(9)),
                  form.header + NineNodeBody(form.suffix) + form.footer)
            << fyr_editor::kPathExportFormatNames[form.format];
    // Pins the helper to a literal, since the expectations above are built from it.
    EXPECT_EQ(NodeText(3, "f"), "3.000000f, 1.500000f, -1.250000f");
}

TEST(PathExport, LinesOfEightAndLimits) {
    const std::string eight = fyr_editor::FormatPathExport(fyr_editor::kPathExportJson, Nodes(8));
    // Each line of nodes starts with one tab, so counting tabs counts lines. Exactly 8 or 16 nodes
    // must not open an empty line after the last full one.
    EXPECT_EQ(std::count(eight.begin(), eight.end(), '\t'), 1);
    EXPECT_EQ(eight.find(", \n"), std::string::npos);
    const std::string sixteen = fyr_editor::FormatPathExport(fyr_editor::kPathExportJson, Nodes(16));
    EXPECT_EQ(std::count(sixteen.begin(), sixteen.end(), '\t'), 2);
    EXPECT_EQ(fyr_editor::FormatPathExport(fyr_editor::kPathExportCSharp, {{1, 2, 3}}),
              "static readonly float[] PathName = {\n\t1.000000f, 2.000000f, 3.000000f\n};\n");
    // The largest floats print whole, without overflow.
    EXPECT_EQ(fyr_editor::FormatPathExport(fyr_editor::kPathExportJson, {{3e38f, -3e38f, 0}}),
              "[\n\t300000000549775575777803994281145270272.000000, -300000000549775575777803994281145270272.000000, "
              "0.000000\n]\n");
    // A format number outside the list, on either side, and a path without nodes give an empty
    // string, not a bare header and footer.
    EXPECT_EQ(fyr_editor::FormatPathExport(6, Nodes(4)), "");
    EXPECT_EQ(fyr_editor::FormatPathExport(-1, Nodes(4)), "");
    EXPECT_EQ(fyr_editor::FormatPathExport(fyr_editor::kPathExportC, {}), "");
}

TEST(PathImport, ErrorTable) {
    // The smallest input that is accepted: 0 to 11, which is 12 floats or 4 nodes.
    std::string twelve = "[";
    for (int i = 0; i < 12; ++i) twelve += std::to_string(i) + (i < 11 ? ", " : "]");
    std::string too_many = "[";
    // 3075 numbers make 1025 nodes, one over the cap. The text ends in ",]", yet the expected
    // error is the cap's.
    for (int i = 0; i < 1025 * 3; ++i) too_many += "1,";
    too_many += "]";
    // Positions are zero-based and point at the start of the bad number, not at the character that
    // spoils it: "2-3" in "[1, 2-3, 3]" is reported at 4. 1e39 fits a double but not a float, so
    // it is refused like -1e400.
    const struct {
        std::string text;
        const char *error;  // "" for success
    } cases[] = {
        {twelve, ""},
        {"text before " + twelve + " and after", ""},
        {"[1e3, -2.5E-2, +3, .5, 4., 0,\n\t 1,2,3 ,4,5,6]", ""},
        {"[1,2,3,4,5,6,7,8,9]", "Need at least 4 nodes (12 floats). Got 3 nodes."},
        {"[1,2,3,4,5,6,7,8,9,10,11,12,13]", "Float count (13) is not divisible by 3. Each node needs x, y, z."},
        {"[]", "No numbers found in the array."},
        {"[1, 2, x]", "Invalid number at position 7."},
        {"[[0,0,0],[1,1,1],[2,2,2],[3,3,3]]", "Invalid number at position 1."},
        {"1, 2, 3]", "No opening '[' found. Expected a flat JSON array of floats."},
        {"", "No opening '[' found. Expected a flat JSON array of floats."},
        {"] [1, 2, 3", "No closing ']' found."},
        {"[1, 2, 3", "No closing ']' found."},
        {"[1, nan, 3]", "Invalid number at position 4."},
        {"[1, -inf, 3]", "Invalid number at position 4."},
        {"[1, infinity, 3]", "Invalid number at position 4."},
        {"[1, 0x1p3, 3]", "Invalid number at position 4."},
        {"[1, 1e39, 3]", "Invalid number at position 4."},
        {"[1, -1e400, 3]", "Invalid number at position 4."},
        {"[1, 2e, 3]", "Invalid number at position 4."},
        {"[1, 2-3, 3]", "Invalid number at position 4."},
        {too_many, "Too many nodes (1025). At most 1024."},
    };
    for (const auto &c : cases) {
        // Both outputs start out filled, so success must clear an old message and failure must
        // empty the list.
        PathNodeList nodes = {{9, 9, 9}};
        std::string error = "old message";
        const bool ok = fyr_editor::ParsePathFloats(c.text, &nodes, &error);
        EXPECT_EQ(ok, c.error[0] == 0) << c.text.substr(0, 60);
        EXPECT_EQ(error, c.error) << c.text.substr(0, 60);
        if (!ok) {
            EXPECT_TRUE(nodes.empty());
        }
    }
    PathNodeList nodes;
    std::string error;
    ASSERT_TRUE(fyr_editor::ParsePathFloats("[1e3, -2.5E-2, +3, .5, 4., 0, 1,2,3 ,4,5,6]", &nodes, &error));
    // Stops the test here on a wrong size, before the elements are indexed.
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].x, 1000.0f);
    EXPECT_EQ(nodes[0].y, -0.025f);
    EXPECT_EQ(nodes[0].z, 3.0f);
    EXPECT_EQ(nodes[1].x, 0.5f);
    EXPECT_EQ(nodes[1].y, 4.0f);
}

TEST(PathImport, ExportedTextReadsBack) {
    // Twenty nodes span three lines (8, 8 and 4), so the parser has to read across the line breaks
    // and tabs of the export.
    const PathNodeList nodes = Nodes(20);
    PathNodeList read;
    std::string error;
    ASSERT_TRUE(fyr_editor::ParsePathFloats(fyr_editor::FormatPathExport(fyr_editor::kPathExportJson, nodes), &read,
                                            &error))
        << error;
    ASSERT_EQ(read.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(read[i].y, nodes[i].y);
}

TEST(PathImport, PromptText) {
    // The length is in bytes and pins the whole prompt: an edit that changes its length must
    // change this number too.
    EXPECT_EQ(strlen(fyr_editor::kPathAiPrompt), 983u);
    const std::string prompt = fyr_editor::kPathAiPrompt;
    EXPECT_EQ(prompt.back(), ']');
    EXPECT_EQ(prompt.find("\r"), std::string::npos);
}

}  // namespace
