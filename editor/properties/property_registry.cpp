// Building the property registry and its id index, finding properties by
// id, and the layout markers.
#include "editor/properties/property_registry.h"

#include <imgui.h>

#include <cstring>

#include "editor/core/icons.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

// The tree of properties is built by appending: a section goes to the end of the editor's list, a
// group to the end of the last section, an item to the end of the last group, so registration must
// follow that nesting. Once the three builders have run, one walk over the tree records each
// indexed item's position under the hash of its id. Lookups by id go through that map and give
// back positions, not a pointer to the item. The marker callbacks at the end are stored in items
// like other rows, but only call ImGui layout functions.
PropertyItem MakePropertyItem(const char *id, PropertyOwnerKind owner_kind, i32 graph_type, const char *keywords,
                              PropertyDrawCallback draw, PropertyPredicate predicate, i32 reason,
                              PropertyCopyCallback copy, bool indexed) {
    PropertyItem item;
    memset(&item, 0, sizeof(item));
    fyr__str_set(&item.id, id);
    item.id_hash = fyr__storage_map_key(item.id.data);
    fyr__str_set(&item.keywords, keywords ? keywords : "");
    item.draw = draw;
    item.predicate = predicate;
    item.reason = reason;
    item.copy = copy;
    item.owner_kind = owner_kind;
    item.graph_type = graph_type;
    item.indexed = indexed ? 1 : 0;
    return item;
}

PropertySection *AddPropertySection(Editor *editor, const char *name, u32 icon_code_point,
                                    PropertyPredicate predicate, i32 reason, PropertyOwnerKind owner_kind) {
    PropertySection zero;
    memset(&zero, 0, sizeof(zero));
    PropertySection *section = fyr__vector_push_back<PropertySection>(&editor->property_sections, zero);
    fyr__str_set(&section->name, name);
    const char *glyph = IconText(icon_code_point);
    // Cut at 15 bytes, so the last of the 16 keeps the zero terminator that the cleared record
    // already holds. A glyph of three bytes is stored with length 4.
    const size_t glyph_bytes = strnlen(glyph, sizeof(section->icon.data) - 1);
    memcpy(section->icon.data, glyph, glyph_bytes);
    section->icon.length = (u32)glyph_bytes + 1;
    section->predicate = predicate;
    section->reason = reason;
    section->collect = CollectSectionCopyItems;
    section->owner_kind = owner_kind;
    return section;
}

PropertyGroup *AddPropertyGroup(Editor *editor, const char *name, PropertyPredicate predicate, i32 reason,
                                bool tree_node) {
    // At least one section must be registered before this call.
    PropertySection *section = fyr__vector_back<PropertySection>(&editor->property_sections);
    PropertyGroup zero;
    memset(&zero, 0, sizeof(zero));
    PropertyGroup *group = fyr__vector_push_back<PropertyGroup>(&section->groups, zero);
    fyr__str_set(&group->name, name);
    group->predicate = predicate;
    group->reason = reason;
    group->collect = CollectGroupCopyItems;
    group->tree_node = tree_node ? 1 : 0;
    return group;
}

PropertyItem *AddPropertyItem(Editor *editor, const PropertyItem &item) {
    // A new section starts without groups, so AddPropertyGroup has to run between
    // AddPropertySection and the first item.
    PropertySection *section = fyr__vector_back<PropertySection>(&editor->property_sections);
    PropertyGroup *group = fyr__vector_back<PropertyGroup>(&section->groups);
    return fyr__vector_push_back<PropertyItem>(&group->items, item);
}

void SetPropertySectionAfterDraw(Editor *editor, PropertyDrawCallback after_draw) {
    // Must run before the next AddPropertySection, or the callback lands on the wrong section.
    fyr__vector_back<PropertySection>(&editor->property_sections)->after_draw = after_draw;
}

namespace {

// Indexes every indexed item by its id hash; a repeated id replaces the
// entry before it.
void BuildPropertyIdIndex(PropertyRegistryState *registry) {
    for (u32 s = 0; s < registry->property_sections.count; ++s) {
        const PropertySection *section = fyr__vector_at<PropertySection>(&registry->property_sections, s);
        for (u32 g = 0; g < section->groups.count; ++g) {
            const PropertyGroup *group = fyr__vector_at<PropertyGroup>(&section->groups, g);
            for (u32 i = 0; i < group->items.count; ++i) {
                const PropertyItem *item = fyr__vector_at<PropertyItem>(&group->items, i);
                if (!item->indexed) continue;
                PropertyIndexEntry entry;
                memset(&entry, 0, sizeof(entry));
                // Positions are stored, so the entry does not depend on where the vectors keep
                // their elements. The third item of the second group in the first section gets
                // section_index 0, item_index 2 and the group key made from (0, 1).
                entry.section_index = (i32)s;
                entry.group_key = MakePropertyGroupKey((i32)s, (i32)g);
                entry.item_index = (i32)i;
                entry.id_hash = item->id_hash;
                fyr__storage_map_insert<PropertyIndexEntry>(&registry->property_id_index, item->id_hash, entry);
            }
        }
    }
}

}  // namespace

void Editor::BuildPropertyRegistry() {
    AddEffectProperties(this);
    AddEmitterProperties(this);
    AddRibbonProperties(this);
    // Runs after all three builders, because an item appended later would have no entry and could
    // not be found by id.
    BuildPropertyIdIndex(this);
    // Nothing is asked for until a property is opened: a zero request would
    // name the first section and open it by itself.
    open_property_request = PropertyIndexEntry{};
    open_property_request.section_index = -1;
    open_property_request.group_key = -1;
}

void FreePropertyRegistry(PropertyRegistryState *registry) {
    // Freed from the inside out: each items vector is a field of a group held in the groups
    // storage, and each groups vector is a field of a section, so freeing an outer level first
    // would lose the inner ones.
    for (u32 s = 0; s < registry->property_sections.count; ++s) {
        PropertySection *section = fyr__vector_at<PropertySection>(&registry->property_sections, s);
        for (u32 g = 0; g < section->groups.count; ++g)
            fyr__vector_free(&fyr__vector_at<PropertyGroup>(&section->groups, g)->items);
        fyr__vector_free(&section->groups);
    }
    fyr__vector_free(&registry->property_sections);
    fyr__storage_map_free(&registry->property_id_index);
}

i32 Editor::FindPropertyIndex(const char *id) const {
    const u32 index = fyr__storage_map_get_index_by_name(&property_id_index, id);
    // The result is a slot in the index map, to be read with fyr__storage_map_at; it is not a
    // position in the section tree.
    return index == FYR_INVALID_INDEX ? -1 : (i32)index;
}

const PropertyIndexEntry *Editor::FindPropertyEntry(const char *id) const {
    // A null or empty id ends here with null, the same answer as for an unknown id.
    if (!id || !id[0]) return nullptr;
    const i32 index = FindPropertyIndex(id);
    return index < 0 ? nullptr : fyr__storage_map_at<PropertyIndexEntry>(&property_id_index, (u32)index);
}

PropertyRowRect DrawPanelBeginMarker(PropertyItem *, Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *,
                                     fyr_vector *, fyr_emitter_path *) {
    // The ImGui group stays open after this returns. An item with DrawPanelEndMarker must be drawn
    // later in the same window, so whatever hides one marker has to hide the other.
    ImGui::BeginGroup();
    return PropertyRowRect{};
}

PropertyRowRect DrawPanelEndMarker(PropertyItem *, Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *,
                                   fyr_vector *, fyr_emitter_path *) {
    ImGui::EndGroup();
    return PropertyRowRect{};
}

// Five pixels of space, not scaled with the interface.
PropertyRowRect DrawSpacerMarker(PropertyItem *, Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *,
                                 fyr_vector *, fyr_emitter_path *) {
    ImGui::Dummy(ImVec2(0.0f, 5.0f));
    return PropertyRowRect{};
}

}  // namespace fyr_editor
