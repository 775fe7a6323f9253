// A path's nodes as source text (export to the clipboard in six forms) and
// back from a pasted flat JSON array of floats (import).
#pragma once

#include <string>

#include "editor/paths/path_nodes.h"

namespace fyr_editor {

enum PathExportFormat : i32 {
    kPathExportC = 0,
    kPathExportCpp = 1,
    kPathExportCSharp = 2,
    kPathExportRust = 3,
    kPathExportPython = 4,
    kPathExportJson = 5,
    kPathExportFormatCount = 6,
};

// The combo's names, in format order.
extern const char *const kPathExportFormatNames[kPathExportFormatCount];

// The nodes as text of `format`: header, eight nodes a line each line
// starting with a tab, footer. Empty for no nodes or an unknown format.
// Numbers have six decimals and never depend on the locale.
std::string FormatPathExport(i32 format, const PathNodeList &nodes);

// Parses the first "[" to the last "]" of `text` as floats in x, y, z
// triplets. On failure returns false with `error` set to the message the
// import popup shows and `nodes` empty. Only plain decimal numbers are
// taken (optional sign, digits, fraction, exponent); "nan", "inf",
// hexadecimal forms and values beyond the float range are invalid, and more
// than kMaxPathNodes nodes are refused.
bool ParsePathFloats(const std::string &text, PathNodeList *nodes, std::string *error);

// The prompt the import popup copies for a text generator.
extern const char kPathAiPrompt[];

}  // namespace fyr_editor
