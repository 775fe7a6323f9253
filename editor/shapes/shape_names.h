// Shape names: the file name part of a path, as shapes and saved libraries
// are named.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The characters after the path's last separator ('\\' or '/'), or the whole
// path when it has none, cut to 255 characters; an empty path gives an empty
// name (length 0), as does a path that ends in a separator. The length
// counts the terminator.
void MakeShapeName(fyr_str256 *out, const char *path);

}  // namespace fyr_editor
