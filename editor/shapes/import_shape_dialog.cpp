// The modal "Import Shape" dialog: frame size and count of a sprite sheet,
// scaling, "Convert to White", a preview with the frame cells drawn over it,
// and "OK" or "Cancel".
#include <imgui.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstdlib>

#include "editor/shapes/import_shape_logic.h"
#include "editor/shapes/shape_library.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"
#include "render/ui/image_widgets.h"

namespace fyr_editor {

namespace {

// Title and id in one: querying, opening and beginning the popup must all use this same string.
constexpr const char *kPopup = "Import Shape";
constexpr u32 kConvertTooltip = 445;
constexpr f32 kPreviewSide = 500.0f;
constexpr u32 kCellColour = 0xFF0000FFu;  // opaque red, red in the lowest byte
constexpr const char *kTooManyFrames = "The number of frames and frame size is too large for the loaded image.";

// A "-" and a "+" flush against the control after them; which was pressed.
i32 HalveDoubleButtons(const char *minus, const char *plus) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    i32 pressed = 0;
    if (ImGui::Button(minus)) pressed = -1;
    ImGui::SameLine();
    if (ImGui::Button(plus)) pressed = 1;
    ImGui::SameLine();
    // Popped after the last SameLine, which takes its spacing from the style when called; popped
    // earlier, the next control would stand apart.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    return pressed;
}

// The frame width, height and count rows.
void FrameRows(PendingShape *p) {
    const i32 w = (i32)p->image.width, h = (i32)p->image.height;
    bool sizes_changed = false;
    const i32 width_step = HalveDoubleButtons("-##halfwidthsize", "+##doublewidthsize");
    // A step can leave the range: 1 / 2 is 0. LimitShapeFrames below lifts sizes to at least 1,
    // and DrawImportShapeDialog cuts them to the image's sides.
    if (width_step) p->frame_width = width_step < 0 ? p->frame_width / 2 : p->frame_width * 2;
    sizes_changed |= width_step != 0;
    sizes_changed |= fyr_widgets::DragIntClamped("Frame Width", &p->frame_width, 1.0f, 2, w);
    const i32 height_step = HalveDoubleButtons("-##halfheightsize", "+##doubleheightsize");
    if (height_step) p->frame_height = height_step < 0 ? p->frame_height / 2 : p->frame_height * 2;
    sizes_changed |= height_step != 0;
    sizes_changed |= fyr_widgets::DragIntClamped("Frame Height", &p->frame_height, 1.0f, 2, h);
    // Sizes of 0 become 1 before they divide anything.
    ShapeFrames frames = LimitShapeFrames({p->frame_width, p->frame_height, p->frame_count});
    // A changed size overwrites the count, even one set by hand. On a 128 x 128 image, halving the
    // width from 64 to 32 with a height of 32 gives 16384 / 1024 = 16 frames.
    if (sizes_changed) frames.frame_count = FramesThatFit((u32)w, (u32)h, frames.frame_width, frames.frame_height);
    const i32 count_step = HalveDoubleButtons("-##halfframecount", "+##doubleframecount");
    if (count_step) frames.frame_count = count_step < 0 ? frames.frame_count >> 1 : frames.frame_count * 2;
    // Limited again because the count may have moved: a 256 x 256 image with 2 x 2 frames gives
    // 16384, cut to 256, and halving 1 gives 0, raised to 1.
    frames = LimitShapeFrames(frames);
    p->frame_width = frames.frame_width;
    p->frame_height = frames.frame_height;
    p->frame_count = frames.frame_count;
    fyr_widgets::DragUIntClamped("Frame Count", &p->frame_count, 1.0f, 1, kMaxShapeFrames);
}

}  // namespace

// Resizes the pending image by its scale; the frame size follows.
void Editor::ScalePendingShape() {
    PendingShape *p = &pending_shape;
    const u32 limit = ShapeSideLimit(context ? vorn_GetMaxImageSize(context) : 0);
    const ScaledSize size = ScaleShapeSize(p->image.width, p->image.height, p->scale, limit);
    if (!size.valid) {
        PushNotification(nullptr, "Image not scaled", "Scaling by %.3f would make the image %g x %g pixels.",
                         p->scale, (f64)p->image.width * p->scale, (f64)p->image.height * p->scale);
        p->scale = 1.0f;
        return;
    }
    // The product is taken in 64 bits. When the allocation fails nothing has changed yet, so the
    // old image stays in use.
    u8 *pixels = (u8 *)malloc((u64)size.width * size.height * 4);
    if (!pixels) return;
    // Channel 3 is alpha and no flag marks it as premultiplied, so colours are weighted by alpha
    // and transparent pixels do not bleed into the edges. Strides are in bytes.
    stbir_resize_uint8_generic(p->image.pixels, (int)p->image.width, (int)p->image.height, (int)p->image.stride,
                               pixels, (int)size.width, (int)size.height, (int)size.width * 4, 4, 3, 0,
                               STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
    // Freed only now, since the resize reads from it. The previews are made from the pending
    // image, so they have to follow the replacement.
    vorn_FreeBitmap(&p->image);
    p->image = ShapeBitmap(pixels, size.width, size.height);
    MakeShapePreviewImages();
    // Needs the scale before it is reset below. The fraction is dropped: 33 at 0.5 gives 16, while
    // 1 at 0.5 gives 0, raised to 1.
    p->frame_width = std::max(1, (i32)((f32)p->frame_width * p->scale));
    p->frame_height = std::max(1, (i32)((f32)p->frame_height * p->scale));
    p->scale = 1.0f;
    PushNotification(nullptr, "Image Scaled", "Imported particle shape was scaled to %i x %i", (i32)size.width,
                     (i32)size.height);
}

namespace {

void ScaleRow(Editor *editor) {
    PendingShape *p = &editor->pending_shape;
    const i32 step = HalveDoubleButtons("-##halfscale", "+##doublescale");
    if (step) p->scale = step < 0 ? p->scale * 0.5f : p->scale * 2.0f;
    // Clamped before and after the field: doubling 10 gives 20, cut to 16, and a value that is not
    // finite becomes 1. The pixels change only when "Scale" is pressed.
    p->scale = ClampShapeScale(p->scale);
    fyr_widgets::DragFloatClamped("Scale Image", &p->scale, 0.01f, kMinShapeScale, kMaxShapeScale, "%.3f");
    p->scale = ClampShapeScale(p->scale);
    if (p->scale == 1.0f) return;
    ImGui::SameLine();
    if (ImGui::Button("Scale")) editor->ScalePendingShape();
}

// The image (alpha-converted when "Convert to White" is on) and one red
// rectangle per frame cell, in reading order.
void Preview(PendingShape *p) {
    const f32 w = (f32)p->image.width, h = (f32)p->image.height;
    // The longer side is cut to 500 and the other follows the aspect: 1000 x 500 is drawn as 500 x
    // 250, where a 100 x 100 frame covers 50 x 50.
    const f32 s = std::min(kPreviewSide, std::max(w, h));
    const f32 aspect = w / h;
    const f32 pw = h > w ? s * aspect : s, ph = h > w ? s : s / aspect;
    vorn_atlas_region *region = &p->preview_regions[p->convert_to_white ? 1 : 0];
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A region without width has no preview image; the placeholder takes the same room, so the
    // cells and the buttons keep their places.
    if (region->width) DrawImage(region, pw, ph);
    else ImGui::Dummy(ImVec2(pw, ph));
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const f32 cw = pw / w * (f32)p->frame_width, ch = ph / h * (f32)p->frame_height;
    u32 column = 0, row = 0;
    for (u32 i = 0; i < p->frame_count; ++i) {
        const ImVec2 min(at.x + (f32)column * cw, at.y + (f32)row * ch);
        draw->AddRect(min, ImVec2(min.x + cw, min.y + ch), kCellColour, 0.0f, 0, 2.0f);
        ++column;
        // Wraps once the columns cover the width: with frames 100 wide in an image 1000 wide,
        // after the tenth. A partial last column still gets a cell.
        if ((f32)w - (f32)column * (f32)p->frame_width <= 0.0f) {
            column = 0;
            ++row;
            if ((f32)row * ch >= s) break;
        }
    }
}

void CancelImport(Editor *editor) {
    // With the flag left set, the next DrawImportShapeDialog would find the popup closed and open
    // it again.
    editor->shape_import_dialog_open = 0;
    ImGui::CloseCurrentPopup();
}

// "OK" (unless the frames do not fit) and "Cancel", centred as a pair.
void Buttons(Editor *editor) {
    PendingShape *p = &editor->pending_shape;
    ImGui::Dummy(ImVec2(8.0f, 8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 16.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 10.0f));
    const bool fits = FramesFitImage(p->image.width, p->image.height,
                                     {p->frame_width, p->frame_height, p->frame_count});
    if (!fits) ImGui::TextUnformatted(kTooManyFrames);
    const ImGuiStyle &style = ImGui::GetStyle();
    // The widths are worked out from the text and the padding just pushed, since the cursor has to
    // move before the first button is drawn.
    const f32 ok = ImGui::CalcTextSize("OK").x + style.FramePadding.x * 2.0f;
    const f32 cancel = ImGui::CalcTextSize("Cancel").x + style.FramePadding.x * 2.0f;
    const f32 pair = fits ? ok + style.ItemSpacing.x + cancel : cancel;
    const f32 offset = (ImGui::GetContentRegionAvail().x - pair) * 0.5f;
    if (offset > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + offset);
    if (fits) {
        if (ImGui::Button("OK##importshape")) {
            // Only asks for the import; FinishShapeImport clears both flags. It has to run before
            // the next DrawImportShapeDialog, which would reopen the popup while
            // shape_import_dialog_open is set.
            editor->shape_import_ready = 1;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
    }
    if (ImGui::Button("Cancel##importshape")) CancelImport(editor);
    ImGui::PopStyleVar(2);
}

}  // namespace

// Turns shape_import_dialog_open into an ImGui popup whose rows edit pending_shape in place. The
// order counts: frame size and scale change first, the frame size is cut to the image, and only
// then do the preview and the fit test read it.
void Editor::DrawImportShapeDialog() {
    PendingShape *p = &pending_shape;
    if (shape_import_dialog_open && !ImGui::IsPopupOpen(kPopup)) {
        // Never on an image without pixels.
        if (!p->image.pixels) {
            shape_import_dialog_open = 0;
            return;
        }
        ImGui::OpenPopup(kPopup);
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    if (!ImGui::BeginPopupModal(kPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (p->image.pixels) {
        FrameRows(p);
        ScaleRow(this);
        if (!p->image_is_white) {
            bool convert = p->convert_to_white != 0;
            if (ImGui::Checkbox("Convert to White", &convert)) p->convert_to_white = convert ? 1 : 0;
            ShowTooltip(kConvertTooltip);
        }
        p->frame_width = std::min(p->frame_width, (i32)p->image.width);
        p->frame_height = std::min(p->frame_height, (i32)p->image.height);
        Preview(p);
        Buttons(this);
    } else {
        CancelImport(this);
    }
    if (!shape_import_dialog_open && !shape_import_ready) ImGui::CloseCurrentPopup();
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

}  // namespace fyr_editor
