// Registration of catalogue tables.
#include "editor/properties/property_catalogue.h"

namespace fyr_editor {

// The calls for groups and items name no parent, so the order of the calls is what ties an item to
// its group and a group to its section.
void RegisterCatalogueSections(Editor *editor, std::span<const CatalogueSection> sections) {
    for (const CatalogueSection &section : sections) {
        AddPropertySection(editor, section.name, section.icon, section.predicate, section.reason, section.owner_kind);
        for (const CatalogueGroup &group : section.groups) {
            AddPropertyGroup(editor, group.name, group.predicate, group.reason, group.tree_node);
            for (const CatalogueItem &item : group.items) {
                // MakePropertyItem takes draw before predicate and copy near the end, unlike the
                // field order of CatalogueItem.
                AddPropertyItem(editor, MakePropertyItem(item.id, item.owner_kind, item.graph_type, item.keywords,
                                                         item.draw, item.predicate, item.reason, item.copy,
                                                         item.indexed));
            }
        }
        // Must run before the next section is added, since the call does not say which section it
        // means.
        if (section.after_draw) SetPropertySectionAfterDraw(editor, section.after_draw);
    }
}

}  // namespace fyr_editor
