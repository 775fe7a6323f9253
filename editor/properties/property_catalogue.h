// The property catalogue as tables: every section, group and item that the
// catalogue builders register, written as data in registration order, and
// the one routine that registers such tables into the property registry.
#pragma once

#include <span>

#include "editor/properties/property_registry.h"

namespace fyr_editor {

// One item: what MakePropertyItem takes, in the order the catalogue lists it.
struct CatalogueItem {
    const char *id;
    PropertyOwnerKind owner_kind;
    i32 graph_type;            // kPropertyNoGraph when the row edits no graph
    const char *keywords;      // "" keeps the item out of search
    PropertyPredicate predicate;
    i32 reason;                // index into the reason table
    PropertyCopyCallback copy;  // null when the item is not copied by header drags
    PropertyDrawCallback draw;
    bool indexed = true;       // false only for the panel begin and end markers
};

struct CatalogueGroup {
    const char *name;          // ends in "##treenode"
    PropertyPredicate predicate;
    i32 reason;
    bool tree_node;
    std::span<const CatalogueItem> items;
};

struct CatalogueSection {
    const char *name;
    u32 icon;                  // the editor's icon code point
    PropertyPredicate predicate;
    i32 reason;
    PropertyOwnerKind owner_kind;
    PropertyDrawCallback after_draw;  // null for none
    std::span<const CatalogueGroup> groups;
};

// Registers the sections in order: each section, its groups with all their
// items, then its after-draw callback.
void RegisterCatalogueSections(Editor *editor, std::span<const CatalogueSection> sections);

}  // namespace fyr_editor
