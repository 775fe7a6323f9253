// The property registry: every editable property of effects, particle
// emitters, ribbon emitters and emission paths, in three levels: sections
// (the collapsing headers of the "Properties" window), groups (tree nodes
// inside a section) and items (one row each). Built once at start-up by
// Editor::BuildPropertyRegistry and never changed afterwards, except for the
// items' search flags.
//
// The catalogue builders (AddEffectProperties, AddEmitterProperties,
// AddRibbonProperties) register through AddPropertySection,
// AddPropertyGroup, AddPropertyItem and SetPropertySectionAfterDraw, which
// always write to the section and group registered last.
#pragma once

#include <imgui.h>
#include <sparkweave/sparkweave.h>

#include "editor/properties/property_index.h"

namespace fyr_editor {

class Editor;
struct PropertyItem;

// Whom a section or item belongs to. Sections use only the effect, emitter
// and ribbon kinds.
enum PropertyOwnerKind : i32 {
    kPropertyOwnerLayout = 0,   // a layout marker: shapes the layout, edits nothing
    kPropertyOwnerEffect = 1,
    kPropertyOwnerEmitter = 2,  // particle emitter
    kPropertyOwnerRibbon = 4,   // ribbon emitter
    kPropertyOwnerPath = 8,     // emission path of the current particle or ribbon emitter
};

// The graph type of an item that edits no attribute graph.
constexpr i32 kPropertyNoGraph = 95;

// The screen rectangle of a drawn row: top-left of its first widget,
// bottom-right of its last; all zero when the row draws nothing to outline.
struct PropertyRowRect {
    ImVec2 min;
    ImVec2 max;
};

// Whether a section, group or item is available. `effect` and `emitter` are
// the current effect and the current particle or ribbon emitter (null when
// none); `path` is null or an emission path to test in place of the
// emitter's own.
typedef bool (*PropertyPredicate)(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                                  fyr_emitter_path *path);
// Draws an item's row (`item` is null for a section's after-draw call).
// `pending_changes` is the window's list of PendingChange; `path` is null
// from the window, and a path row then uses the emitter's own path.
typedef PropertyRowRect (*PropertyDrawCallback)(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                                fyr_effect_descriptor *emitter, fyr_vector *pending_changes,
                                                fyr_emitter_path *path);
// Fills the drag payload of a section or group header; `section_or_group`
// is the PropertySection or PropertyGroup whose header is dragged.
typedef void (*PropertyCollectCallback)(void *section_or_group, Editor *editor, fyr_effect_descriptor *effect,
                                        fyr_effect_descriptor *emitter);
// Copies the item's property from the source to the target and appends a
// line naming it to `text`. For an effect target both emitters are null;
// for an emitter target `target_effect` is null.
typedef void (*PropertyCopyCallback)(const PropertyItem *item, fyr_stream *text, Editor *editor,
                                     fyr_effect_descriptor *effect, fyr_effect_descriptor *source_emitter,
                                     fyr_effect_descriptor *target_effect, fyr_effect_descriptor *target_emitter);

// UTF-8 text of one glyph of the icon font; the length counts the terminator.
struct PropertyIcon {
    char data[16];
    u32 length;
};

struct PropertyItem {
    fyr_str64 id;          // unique, e.g. "global_life"; key of the id index
    fyr_str256 keywords;   // what the search matches; empty: never found by search
    PropertyDrawCallback draw;
    PropertyPredicate predicate;
    i32 reason;            // index into `property_reasons`
    PropertyCopyCallback copy;  // null: left out of header drags
    PropertyOwnerKind owner_kind;
    i32 graph_type;        // fyr_graph_type the row edits; kPropertyNoGraph when none
    u64 id_hash;           // XXH64 (seed 0) of the id's characters
    u8 indexed;            // in the id index; clear only for the panel markers
    u8 search_hit;         // set by the search when the keywords matched
    u8 drawn_in_search_results;  // set on the search result's copy while it draws
};

struct PropertyGroup {
    fyr_str64 name;        // tree-node label, ending in "##treenode"
    PropertyPredicate predicate;
    i32 reason;
    PropertyCollectCallback collect;
    u8 tree_node;          // a tree node when its section has more than one group
    fyr_vector items;      // PropertyItem, in registration order
};

struct PropertySection {
    fyr_str64 name;        // header label, e.g. "Effect Properties"
    PropertyIcon icon;     // drawn in place of the header's arrow
    PropertyPredicate predicate;
    i32 reason;
    PropertyDrawCallback after_draw;  // called after the section each time the window draws, shown or not
    PropertyCollectCallback collect;
    PropertyOwnerKind owner_kind;
    fyr_vector groups;     // PropertyGroup, in registration order
};

// The editor record's registry fields (a base of the record).
struct PropertyRegistryState {
    fyr_vector property_sections;      // PropertySection
    fyr_storage_map property_id_index;  // PropertyIndexEntry by XXH64 (seed 0) of the item id
};

// A filled item record: the id (and its hash) and keywords copied, the
// search flags clear.
PropertyItem MakePropertyItem(const char *id, PropertyOwnerKind owner_kind, i32 graph_type, const char *keywords,
                              PropertyDrawCallback draw, PropertyPredicate predicate, i32 reason,
                              PropertyCopyCallback copy, bool indexed);

// Appends a section to `property_sections`; `icon_code_point` is the
// editor's icon code point (U+F000 to U+F6A6), stored as the icon font's
// glyph. The after-draw callback stays null.
PropertySection *AddPropertySection(Editor *editor, const char *name, u32 icon_code_point,
                                    PropertyPredicate predicate, i32 reason, PropertyOwnerKind owner_kind);
// Appends a group to the section registered last.
PropertyGroup *AddPropertyGroup(Editor *editor, const char *name, PropertyPredicate predicate, i32 reason,
                                bool tree_node);
// Appends a copy of `item` to the group registered last.
PropertyItem *AddPropertyItem(Editor *editor, const PropertyItem &item);
// Sets the after-draw callback of the section registered last (after its
// last item).
void SetPropertySectionAfterDraw(Editor *editor, PropertyDrawCallback after_draw);

// The catalogue builders, in the order BuildPropertyRegistry runs them:
// sections 0 and 1, sections 2 to 9, sections 10 to 15.
void AddEffectProperties(Editor *editor);
void AddEmitterProperties(Editor *editor);
void AddRibbonProperties(Editor *editor);

// Layout markers: items whose draw callbacks shape the layout. Each returns
// a zero rectangle.
PropertyRowRect DrawPanelBeginMarker(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                     fyr_effect_descriptor *emitter, fyr_vector *pending_changes,
                                     fyr_emitter_path *path);
PropertyRowRect DrawPanelEndMarker(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                   fyr_effect_descriptor *emitter, fyr_vector *pending_changes,
                                   fyr_emitter_path *path);
PropertyRowRect DrawSpacerMarker(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                 fyr_effect_descriptor *emitter, fyr_vector *pending_changes, fyr_emitter_path *path);

// The copy-collect callbacks every section and every group carries.
void CollectSectionCopyItems(void *section, Editor *editor, fyr_effect_descriptor *effect,
                             fyr_effect_descriptor *emitter);
void CollectGroupCopyItems(void *group, Editor *editor, fyr_effect_descriptor *effect,
                           fyr_effect_descriptor *emitter);

// Frees every level of the registry and the id index.
void FreePropertyRegistry(PropertyRegistryState *registry);

}  // namespace fyr_editor
