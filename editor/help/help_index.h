// The help index: the groups and pages of the manual in the resources
// package, in the order the Help window lists them.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct HelpIndexPage {
    const char *title;
    const char *key;       // what links name the page by
    const char *keywords;  // what the search matches
    const char *file;      // under "docs/" in the package
};

struct HelpIndexGroup {
    const char *name;
    const HelpIndexPage *pages;
    u32 page_count;
};

// The groups in order.
const HelpIndexGroup *HelpIndexGroups(u32 *count);

// The About page's key and its entry in the package.
inline constexpr const char *kAboutPageKey = "About";
inline constexpr const char *kAboutPageEntry = "docs/about.md";

// Copies the string and lower-cases the copy's first `length` characters
// (ASCII letters only).
void ToLowerCopy(const fyr_str256 *source, fyr_str256 *destination);

}  // namespace fyr_editor
