// The sections of the "Properties" window: a collapsing header per section
// that applies, an untitled panel of its groups (tree nodes when a section
// has several), the rows, the header drags that carry a group's properties to
// another item, and the pulsing outline that leads the user to a property
// opened by id.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>

#include "editor/core/icons.h"
#include "editor/properties/properties_window.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

constexpr f64 kOpenDelayUs = 1000000.0;      // a closed header or node pulses this long, then opens
constexpr f64 kItemPulseUs = 2000000.0;      // a row pulses at least this long
constexpr f32 kOutlineEndAlpha = 0.1f;
constexpr u32 kDragIcon = 0xF50B;

struct SectionContext {
    Editor *editor;
    fyr_effect_descriptor *effect;
    fyr_effect_descriptor *emitter;
    PropertyIndexEntry *request;
};

bool Available(const SectionContext &c, PropertyPredicate predicate) {
    return !predicate || predicate(c.editor, c.effect, c.emitter, nullptr);
}

// Outlines `rect` with the pulse of `*time` (advanced by one tick) and
// scrolls to it the first time; returns the pulse.
f32 Outline(Editor *editor, ImRect rect, f64 *time, u8 *scrolled) {
    const f32 scale = editor->ui_scale;
    rect.Expand(ImVec2(10.0f * scale, 4.0f * scale));
    *time += vorn_TimerFrameLength(&editor->tick_timer);
    const f32 alpha = PropertyOutlineAlpha(*time);
    ImGui::GetWindowDrawList()->AddRect(rect.Min, rect.Max, PropertyOutlineColour(alpha), 4.0f * scale, 0, 2.0f * scale);
    if (!*scrolled) {
        ImGui::ScrollToRect(ImGui::GetCurrentWindow(), rect, ImGuiScrollFlags_AlwaysCenterY);
        *scrolled = 1;
    }
    return alpha;
}

ImRect LastItemRect() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

// Payload source kind of a section's owner kind.
u32 SourceKind(PropertyOwnerKind owner_kind) {
    if (owner_kind == kPropertyOwnerEmitter) return 1;
    if (owner_kind == kPropertyOwnerRibbon) return 2;
    return 0;
}

// A drag of the header just drawn carries the properties its collect
// callback gathers, filled anew when the drag starts.
void HeaderDragSource(const SectionContext &c, void *section_or_group, const fyr_str64 &name,
                      PropertyCollectCallback collect, PropertyOwnerKind owner_kind) {
    if (!collect) return;
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover |
                                    ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) {
        return;
    }
    ImGui::Text("%s %s Graphs", IconText(kDragIcon), name.data);
    PropertyGroupPayload *payload = &c.editor->property_group_payload;
    const ImGuiPayload *current = ImGui::GetDragDropPayload();
    if (!current || current->DataFrameCount == -1) {
        payload->items.count = 0;
        const u32 length = name.length ? name.length : 1;
        memcpy(payload->name, name.data, length);
        payload->name_length = length;
        payload->source_kind = SourceKind(owner_kind);
        collect(section_or_group, c.editor, c.effect, c.emitter);
    }
    ImGui::SetDragDropPayload("dragging_property_group", payload, sizeof(*payload));
    ImGui::EndDragDropSource();
}

void DrawItem(const SectionContext &c, PropertyItem *item) {
    if (!Available(c, item->predicate)) return;
    const PropertyRowRect row =
        item->draw(item, c.editor, c.effect, c.emitter, &c.editor->property_pending_changes, nullptr);
    PropertyIndexEntry *request = c.request;
    if (!request->id_hash || request->id_hash != item->id_hash) return;
    request->section_index = -1;
    request->group_key = -1;
    const f32 alpha = Outline(c.editor, ImRect(row.min, row.max), &request->item_time, &request->item_scrolled);
    if (request->item_time > kItemPulseUs && alpha < kOutlineEndAlpha) request->id_hash = 0;
}

void DrawGroup(const SectionContext &c, PropertySection *section, PropertyGroup *group, i32 key) {
    PropertyIndexEntry *request = c.request;
    if (request->group_key == key && request->group_time > kOpenDelayUs) {
        ImGui::SetNextItemOpen(true);
        request->group_key = -1;
    }
    const bool tree = section->groups.count > 1 && group->tree_node;
    if (tree) {
        const bool open =
            ImGui::TreeNodeEx(group->name.data, ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth);
        HeaderDragSource(c, group, group->name, group->collect, section->owner_kind);
        if (!open) {
            if (request->group_key == key) Outline(c.editor, LastItemRect(), &request->group_time, &request->group_scrolled);
            return;
        }
    }
    for (u32 i = 0; i < group->items.count; ++i) DrawItem(c, fyr__vector_at<PropertyItem>(&group->items, i));
    if (tree) ImGui::TreePop();
}

void DrawSection(const SectionContext &c, PropertySection *section, i32 index) {
    PropertyIndexEntry *request = c.request;
    if (request->section_index == index && request->section_time > kOpenDelayUs) {
        ImGui::SetNextItemOpen(true);
        request->section_index = -1;
        ImGui::ScrollToItem();
    }
    if (!fyr_widgets::DrawCollapsingHeader(section->name.data, 0, section->icon.data)) {
        if (request->section_index == index) {
            Outline(c.editor, LastItemRect(), &request->section_time, &request->section_scrolled);
        }
        HeaderDragSource(c, section, section->name, section->collect, section->owner_kind);
        return;
    }
    HeaderDragSource(c, section, section->name, section->collect, section->owner_kind);
    fyr_widgets::BeginGroupPanel(ImVec2(-1.0f, 0.0f));
    for (u32 g = 0; g < section->groups.count; ++g) {
        PropertyGroup *group = fyr__vector_at<PropertyGroup>(&section->groups, g);
        if (Available(c, group->predicate)) DrawGroup(c, section, group, MakePropertyGroupKey(index, (i32)g));
    }
    fyr_widgets::EndGroupPanel();
}

}  // namespace

f32 PropertyOutlineAlpha(f64 time_us) { return (f32)((std::sin(time_us * 0.00001) + 1.0) * 0.5); }

u32 PropertyOutlineColour(f32 alpha) { return ((u32)(alpha * 255.0f) << 24) | 0x64FFu; }

void DrawPropertySections(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter) {
    const SectionContext c = {editor, effect, emitter, &editor->open_property_request};
    for (u32 s = 0; s < editor->property_sections.count; ++s) {
        PropertySection *section = fyr__vector_at<PropertySection>(&editor->property_sections, s);
        if (Available(c, section->predicate)) DrawSection(c, section, (i32)s);
        if (section->after_draw) {
            section->after_draw(nullptr, editor, effect, emitter, &editor->property_pending_changes, nullptr);
        }
    }
}

}  // namespace fyr_editor
