// Names for new library items that no visible sibling uses.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// A name that no sibling without the hidden flag bears (case-sensitive),
// from `name`: its base (the whole name when it has at most one piece
// between dots, the first piece when it has two, all but the last two pieces
// joined when it has more), then the base followed by ".1", ".2", ... until
// one is free. The base is cut (never inside a UTF-8 character) so that the
// suffix always fits in 63 characters; the search always ends. `siblings`
// holds descriptor pointers and may be null.
fyr_str64 MakeUniqueName(const fyr_vector *siblings, const char *name);

}  // namespace fyr_editor
