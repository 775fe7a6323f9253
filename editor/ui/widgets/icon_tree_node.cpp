// A framed tree node that shows an icon where the toolkit's framed tree node
// shows its open or closed arrow. Layout, hit-testing, open state (kept in the
// window's storage under the id) and colours follow the framed tree node.
#include <imgui_internal.h>

#include "editor/ui/widgets/widgets.h"

namespace fyr_widgets {

namespace {

struct NodeLayout {
    ImRect frame;
    ImVec2 text_pos;
    ImVec2 label_size;
    float text_offset_x;
    float frame_height;
    float text_width;
};

// Works out all positions before any item is submitted, starting from the window's current cursor,
// so it must run before ItemSize moves that cursor.
NodeLayout LayOutNode(ImGuiWindow *window, ImGuiTreeNodeFlags flags, const char *label, const char *label_end) {
    const ImGuiStyle &style = ImGui::GetStyle();
    const float font_size = ImGui::GetFontSize();
    const ImVec2 padding = style.FramePadding;
    NodeLayout layout;
    layout.label_size = ImGui::CalcTextSize(label, label_end, false);
    // The label's own height sets the lower bound: a two-line label 26 high with padding 3 gets a
    // frame of 32 even on a line only 19 high.
    layout.frame_height = ImMax(ImMin(window->DC.CurrLineSize.y, font_size + padding.y * 2.0f),
                                layout.label_size.y + padding.y * 2.0f);
    const ImVec2 cursor = window->DC.CursorPos;
    layout.frame.Min = ImVec2((flags & ImGuiTreeNodeFlags_SpanFullWidth) ? window->WorkRect.Min.x : cursor.x, cursor.y);
    layout.frame.Max = ImVec2(window->WorkRect.Max.x, cursor.y + layout.frame_height);
    // Only the frame is pushed outwards, by 3 on the left and 4 on the right for a window padding
    // of 8; the text position below still starts from the cursor.
    layout.frame.Min.x -= IM_FLOOR(window->WindowPadding.x * 0.5f - 1.0f);
    layout.frame.Max.x += IM_FLOOR(window->WindowPadding.x * 0.5f);
    // Leaves room for the icon before the label: with font size 13 and padding 4 the label starts
    // 25 right of the cursor.
    layout.text_offset_x = font_size + padding.x * 3.0f;
    const float text_offset_y = ImMax(padding.y, window->DC.CurrLineTextBaseOffset);
    // This is the width reported to the layout, not the frame's, so a frame stretched to the work
    // area does not count as content width.
    layout.text_width = font_size + (layout.label_size.x > 0.0f ? layout.label_size.x + padding.x * 2.0f : 0.0f);
    layout.text_pos = ImVec2(cursor.x + layout.text_offset_x, cursor.y + text_offset_y);
    return layout;
}

// Clicks toggle the open state; true when it toggled.
bool HandleNodeInput(ImGuiID id, ImGuiTreeNodeFlags flags, const ImRect &frame, bool *hovered, bool *held) {
    const bool is_leaf = flags & ImGuiTreeNodeFlags_Leaf;
    ImGuiButtonFlags button_flags = ImGuiButtonFlags_None;
    if (flags & ImGuiTreeNodeFlags_AllowItemOverlap) button_flags |= ImGuiButtonFlags_AllowItemOverlap;
    if (!is_leaf) button_flags |= ImGuiButtonFlags_PressedOnDragDropHold;
    if (flags & ImGuiTreeNodeFlags_OpenOnDoubleClick) {
        button_flags |= ImGuiButtonFlags_PressedOnClickRelease | ImGuiButtonFlags_PressedOnDoubleClick;
    } else {
        button_flags |= ImGuiButtonFlags_PressedOnClickRelease;
    }
    // Runs for leaves too, because hovered and held also choose the frame colour.
    const bool pressed = ImGui::ButtonBehavior(frame, id, hovered, held, button_flags);
    if (is_leaf || !pressed) return false;
    ImGuiContext &g = *GImGui;
    // In double-click mode the release of a single click also counts as a press; it is dropped
    // here, while keyboard or gamepad activation still toggles.
    if ((flags & ImGuiTreeNodeFlags_OpenOnDoubleClick) && !g.IO.MouseDoubleClicked[0] && !g.NavActivateId) return false;
    return true;
}

void DrawNode(ImGuiID id, ImGuiTreeNodeFlags flags, const NodeLayout &layout, bool hovered, bool held,
              const char *icon, const char *label, const char *label_end) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    const ImGuiStyle &style = ImGui::GetStyle();
    const ImGuiCol colour = (held && hovered) ? ImGuiCol_HeaderActive : hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header;
    ImGui::RenderFrame(layout.frame.Min, layout.frame.Max, ImGui::GetColorU32(colour), true, style.FrameRounding);
    ImGui::RenderNavHighlight(layout.frame, id, ImGuiNavHighlightFlags_TypeThin);
    const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
    // A bullet takes precedence over the icon, and a leaf without the bullet flag shows neither.
    if (flags & ImGuiTreeNodeFlags_Bullet) {
        ImGui::RenderBullet(window->DrawList,
                            ImVec2(layout.text_pos.x - layout.text_offset_x * 0.6f,
                                   layout.text_pos.y + ImGui::GetFontSize() * 0.5f),
                            text_colour);
    } else if (!(flags & ImGuiTreeNodeFlags_Leaf) && icon && icon[0]) {
        // Undoes the label offset, which puts the icon one frame padding right of the cursor.
        const ImVec2 icon_pos(layout.text_pos.x - layout.text_offset_x + style.FramePadding.x, layout.text_pos.y);
        window->DrawList->AddText(icon_pos, text_colour, icon);
    }
    ImVec2 clip_max = layout.frame.Max;
    // Keeps a long label from running under a button at the right end; the frame itself keeps its
    // full width.
    if (flags & ImGuiTreeNodeFlags_ClipLabelForTrailingButton) clip_max.x -= ImGui::GetFontSize() + style.FramePadding.x;
    ImGui::RenderTextClipped(layout.text_pos, clip_max, label, label_end, &layout.label_size);
}

}  // namespace

// Returns whether the node is open after this frame's input. When it returns true without the
// NoTreePushOnOpen flag, an id has been pushed and the caller must call TreePop.
bool IconTreeNodeBehavior(ImGuiID id, ImGuiTreeNodeFlags flags, const char *icon, const char *label,
                          const char *label_end) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    // Without an explicit end the label stops at "##", so an id suffix is neither measured nor
    // drawn.
    if (!label_end) label_end = ImGui::FindRenderedTextEnd(label);
    const NodeLayout layout = LayOutNode(window, flags, label, label_end);
    ImGui::ItemSize(ImVec2(layout.text_width, layout.frame_height), ImGui::GetStyle().FramePadding.y);
    bool is_open = ImGui::TreeNodeBehaviorIsOpen(id, flags);
    ImGuiContext &g = *GImGui;
    const bool item_add = ImGui::ItemAdd(layout.frame, id);
    // Has to follow ItemAdd, which resets the last item's data.
    g.LastItemData.StatusFlags |= ImGuiItemStatusFlags_HasDisplayRect;
    g.LastItemData.DisplayRect = layout.frame;
    if (!item_add) {
        // A node scrolled out of view still pushes its id, because the caller sees it as open,
        // submits its children and pops afterwards.
        if (is_open && !(flags & ImGuiTreeNodeFlags_NoTreePushOnOpen)) ImGui::TreePushOverrideID(id);
        return is_open;
    }
    bool hovered = false;
    bool held = false;
    if (HandleNodeInput(id, flags, layout.frame, &hovered, &held)) {
        is_open = !is_open;
        // TreeNodeBehaviorIsOpen reads this entry on the next frame, so the id must stay stable
        // between frames.
        window->DC.StateStorage->SetInt(id, is_open ? 1 : 0);
        g.LastItemData.StatusFlags |= ImGuiItemStatusFlags_ToggledOpen;
    }
    if (flags & ImGuiTreeNodeFlags_AllowItemOverlap) ImGui::SetItemAllowOverlap();
    DrawNode(id, flags, layout, hovered, held, icon, label, label_end);
    if (is_open && !(flags & ImGuiTreeNodeFlags_NoTreePushOnOpen)) ImGui::TreePushOverrideID(id);
    return is_open;
}

}  // namespace fyr_widgets
