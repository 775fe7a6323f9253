/*
 * Draws and edits a colour gradient stored as three graphs, where stop i is node i of the red,
 * green and blue graph alike. Bar and markers are drawn from those graphs, or the bar from the
 * library's baked ramp when one can be read, while selection and drag state sit in a per-emitter
 * slot kept by the editor. Presets start as a constant table, become graph triples in
 * CreateGradientPresets, and are recoloured by the four shared adjust values both when previewed
 * and when applied. That creation has to run before the presets popup has rows to show, and
 * FreeGradientEditor releases what the editor holds.
 */
#include "editor/graph/color_gradient.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstdio>

#include "editor/core/disabled_look.h"
#include "editor/core/icons.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/color_picker.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

// One entry of the editor's gradient_states vector, which StateFor searches linearly by key.
struct GradientStateSlot {
    u64 key;
    GradientEditState state;
};

// Position runs from 0 to 1 along the bar. Keep r, g and b adjacent and in this order:
// CreateGradientPresets reaches the channels by indexing from r.
struct PresetStop {
    f32 position, r, g, b;
};

// Only the first count stops are meaningful; rows with fewer than five leave the rest zero.
struct PresetRow {
    u32 count;
    PresetStop stops[5];
};

// Stops must be listed in rising position. The first must stand at 0, because
// CreateGradientPresets takes its colour but never reads its position.
constexpr PresetRow kPresets[kGradientPresetCount] = {
    {5, {{0, 1, 1, 0.95f}, {0.15f, 1, 0.9f, 0.3f}, {0.4f, 0.9f, 0.3f, 0.05f}, {0.7f, 0.3f, 0.05f, 0.02f}, {1, 0.02f, 0.02f, 0.02f}}},
    {4, {{0, 1, 1, 0.9f}, {0.3f, 1, 0.65f, 0.1f}, {0.7f, 0.85f, 0.25f, 0.03f}, {1, 0.55f, 0.08f, 0.02f}}},
    {4, {{0, 1, 0.95f, 0.4f}, {0.3f, 1, 0.5f, 0.1f}, {0.6f, 0.7f, 0.15f, 0.05f}, {1, 0.15f, 0.13f, 0.12f}}},
    {4, {{0, 1, 0.7f, 0.2f}, {0.25f, 0.8f, 0.35f, 0.08f}, {0.55f, 0.35f, 0.15f, 0.05f}, {1, 0.08f, 0.07f, 0.06f}}},
    {3, {{0, 1, 0.6f, 0.1f}, {0.5f, 0.7f, 0.1f, 0.02f}, {1, 0.15f, 0.02f, 0.01f}}},
    {4, {{0, 1, 0.9f, 0.3f}, {0.33f, 0.9f, 0.4f, 0.1f}, {0.66f, 0.4f, 0.1f, 0.08f}, {1, 0.1f, 0.1f, 0.15f}}},
    {3, {{0, 0.55f, 0.45f, 0.35f}, {0.5f, 0.3f, 0.25f, 0.2f}, {1, 0.08f, 0.07f, 0.06f}}},
    {3, {{0, 0.6f, 0.58f, 0.55f}, {0.5f, 0.28f, 0.27f, 0.26f}, {1, 0.07f, 0.07f, 0.07f}}},
    {4, {{0, 0.9f, 0.95f, 1}, {0.3f, 0.3f, 0.8f, 1}, {0.7f, 0.1f, 0.3f, 0.9f}, {1, 0.03f, 0.05f, 0.2f}}},
    {3, {{0, 1, 1, 1}, {0.4f, 0.3f, 0.6f, 1}, {1, 0.5f, 0.1f, 0.8f}}},
    {3, {{0, 0.8f, 1, 0.3f}, {0.5f, 0.2f, 0.7f, 0.1f}, {1, 0.02f, 0.15f, 0.02f}}},
    {3, {{0, 1, 0.9f, 1}, {0.4f, 1, 0.3f, 0.6f}, {1, 0.3f, 0.05f, 0.3f}}},
    {2, {{0, 0.9f, 1, 0.2f}, {1, 0.6f, 0.85f, 0.15f}}},
    {2, {{0, 0.83f, 0.24f, 1}, {1, 0.23f, 0.17f, 1}}},
    {5, {{0, 1, 1, 0.41f}, {0.25f, 0.41f, 0.67f, 1}, {0.5f, 0.68f, 0.41f, 1}, {0.75f, 1, 0.41f, 0.78f}, {1, 0.98f, 0.5f, 0.05f}}},
};

// Packs red into the low byte with full alpha on top, the layout PaletteButtons unpacks. Rgb(255,
// 140, 0) gives 0xFF008CFF.
constexpr u32 Rgb(u32 r, u32 g, u32 b) { return r | (g << 8) | (b << 16) | 0xFF000000u; }

// The smallest of the three node counts, so that an index below it is valid in each graph even if
// their lengths differ.
u32 StopCount(const fyr_graph *r, const fyr_graph *g, const fyr_graph *b) {
    u32 n = fyr__get_graph_node_count(r);
    n = n < fyr__get_graph_node_count(g) ? n : fyr__get_graph_node_count(g);
    return n < fyr__get_graph_node_count(b) ? n : fyr__get_graph_node_count(b);
}

// Index i must be below StopCount. Alpha is fixed at 1, since the graphs carry colour only.
ImU32 StopColour(const fyr_graph *r, const fyr_graph *g, const fyr_graph *b, u32 i) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(fyr__get_graph_node_value(r, i), fyr__get_graph_node_value(g, i),
                                                  fyr__get_graph_node_value(b, i), 1));
}

// Finds or creates the slot for this emitter and gradient. Shifting the path hash left frees the
// low bit to tell the two gradients apart: hash 5 gives key 10 for the over-time red graph and 11
// for any other type. The result points into the vector, so fetch it again instead of holding it
// while slots may be added. It is null if the push fails.
GradientEditState *StateFor(Editor *editor, fyr_effect_descriptor *emitter, const fyr_graph *red) {
    const u32 which = red->graph_type == FYR_GRAPH_OVERTIME_RED ? 0 : 1;
    const u64 key = (emitter->path_hash << 1) ^ which;
    for (u32 i = 0; i < editor->gradient_states.count; ++i) {
        GradientStateSlot *slot = fyr__vector_at<GradientStateSlot>(&editor->gradient_states, i);
        if (slot->key == key) return &slot->state;
    }
    GradientStateSlot slot = {};
    slot.key = key;
    // Zero would mean that the first stop is selected and being dragged, so both indices need an
    // explicit -1.
    slot.state.selected_stop = slot.state.dragged_stop = -1;
    GradientStateSlot *added = fyr__vector_push_back<GradientStateSlot>(&editor->gradient_states, slot);
    return added ? &added->state : nullptr;
}

// Decodes an IEEE half float. Normal values restore the hidden bit (1024) and scale by exponent -
// 25, which is the bias of 15 plus 10 mantissa bits: 0x3C00 has exponent 15 and mantissa 0, so
// 1024 * 2^-10 = 1. Exponent 0 covers zero and subnormals, 31 infinity and NaN.
f32 HalfToFloat(u16 h) {
    const u32 sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
    f32 value;
    if (exponent == 0) value = std::ldexp((f32)mantissa, -24);
    else if (exponent == 31) value = mantissa ? NAN : INFINITY;
    else value = std::ldexp((f32)(mantissa | 1024), (i32)exponent - 25);
    return sign ? -value : value;
}

// The baked ramp row of the emitter's graph set, or null when none.
const u16 *RampRow(Editor *editor, fyr_effect_descriptor *emitter) {
    fyr_graph_set *set = editor->library ? fyr__get_graph_set(editor->library, emitter->graph_set_index) : nullptr;
    // A negative position means there is no ramp to read, and DrawBar then falls back to the
    // stops.
    if (!set || set->color_ramp_position < 0) return nullptr;
    const u32 position = (u32)set->color_ramp_position;
    // The low 16 bits hold the row and the next 15 the page: 0x00020005 is page 2, row 5. Both are
    // range-checked before the page is fetched.
    const u32 layer = (position >> 16) & 0x7FFF, row = position & 0xFFFF;
    if (layer >= fyr_GetColorRampBitmapCount(editor->library) || row >= FYR_COLOR_RAMP_ROWS) return nullptr;
    const fyr_color_ramp_page *page = fyr_GetColorRampBitmap(editor->library, layer);
    if (!page || !page->pixels || page->one != 1) return nullptr;
    // row_pitch counts bytes, so the offset is added to a byte pointer before the cast back; the
    // product is widened to 64 bits so that it can't overflow.
    return (const u16 *)((const u8 *)page->pixels + (u64)row * page->row_pitch);
}

// A texel is four half floats, of which the fourth is ignored and alpha drawn as 1. Clamping cuts
// values above 1 for display, and fmax turns a NaN into 0.
ImU32 RampTexel(const u16 *row, u32 j) {
    auto channel = [](u16 h) { return std::fmin(std::fmax(HalfToFloat(h), 0.0f), 1.0f); };
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(channel(row[j * 4]), channel(row[j * 4 + 1]), channel(row[j * 4 + 2]), 1));
}

// Draws the 30 pixel high bar at p, c pixels wide. The baked ramp is preferred over the stops, so
// when it exists the graphs are not read at all.
void DrawBar(Editor *editor, fyr_effect_descriptor *emitter, const fyr_graph *r, const fyr_graph *g,
             const fyr_graph *b, ImVec2 p, f32 c) {
    ImDrawList *list = ImGui::GetWindowDrawList();
    if (const u16 *row = RampRow(editor, emitter)) {
        // 255 quads join 256 texels, each sharing an edge colour with its neighbour; the last one
        // reads texel 255. At c = 510 each quad is 2 pixels wide.
        for (u32 j = 0; j < 255; ++j) {
            const ImU32 a = RampTexel(row, j), z = RampTexel(row, j + 1);
            list->AddRectFilledMultiColor(ImVec2(p.x + j / 255.0f * c, p.y), ImVec2(p.x + (j + 1) / 255.0f * c, p.y + 30),
                                          a, z, z, a);
        }
        return;
    }
    const u32 count = StopCount(r, g, b);
    for (u32 i = 0; i < count; ++i) {
        const f32 from = fyr__get_graph_node(r, i)->frame;
        // The last stop has no right neighbour, so its own colour runs flat to the end of the bar:
        // with a last stop at 0.7, the stretch from 0.7 to 1 is a single colour. Positions come
        // from the red graph, which stands for all three.
        const f32 to = i + 1 < count ? fyr__get_graph_node(r, i + 1)->frame : 1.0f;
        const ImU32 a = StopColour(r, g, b, i), z = i + 1 < count ? StopColour(r, g, b, i + 1) : a;
        list->AddRectFilledMultiColor(ImVec2(p.x + from * c, p.y), ImVec2(p.x + to * c, p.y + 30), a, z, z, a);
    }
}

// Markers, and the stop under the mouse while the button is up.
void DrawMarkers(GradientEditState *state, const fyr_graph *r, const fyr_graph *g, const fyr_graph *b, ImVec2 p,
                 f32 c) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    const u32 count = StopCount(r, g, b);
    // Once a marker is hit, later markers in the loop must not clear the selection again. Where
    // markers overlap, the one with the highest index wins.
    bool hovered_any = false;
    for (u32 i = 0; i < count; ++i) {
        const f32 x = p.x + fyr__get_graph_node(r, i)->frame * c;
        const bool over = mouse.x >= x - 3 && mouse.x <= x + 3 && mouse.y >= p.y - 1 && mouse.y <= p.y + 31;
        // Selection follows the mouse only while the button is up and the popup closed. Holding
        // the button on a selected stop, dragging or having the popup open keeps the selection,
        // even when the mouse leaves the marker.
        if (!state->popup_open && !down && over) {
            state->selected_stop = (i32)i;
            hovered_any = true;
        } else if (!(down && state->selected_stop >= 0) && !hovered_any && state->dragged_stop < 0 &&
                   !state->popup_open) {
            state->selected_stop = -1;
        }
    }
    ImDrawList *list = ImGui::GetWindowDrawList();
    for (u32 i = 0; i < count; ++i) {
        const f32 x = p.x + fyr__get_graph_node(r, i)->frame * c;
        const f32 brightness =
            (fyr__get_graph_node_value(r, i) + fyr__get_graph_node_value(g, i) + fyr__get_graph_node_value(b, i)) / 3;
        const bool selected = state->selected_stop == (i32)i;
        // Outlines turn black on very bright stops, where white would vanish: (1, 1, 0.95)
        // averages 0.98 and gets black, (1, 0.9, 0.3) averages 0.73 and gets white. Alpha goes
        // into the high byte on the next line.
        const u32 rgb = brightness > 0.9f ? 0 : 0xFFFFFF;
        list->AddRect(ImVec2(x - 3, p.y - 1), ImVec2(x + 3, p.y + 31), rgb | ((selected ? 255u : 200u) << 24), 0, 0,
                      selected ? 3.0f : 2.0f);
    }
}

// Writes out only when a button is pressed, so the caller must clear it first; out[3] = 1 is what
// marks a pick.
void PaletteButtons(Editor *editor, f32 out[4], f32 size) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    for (u32 i = 0; i < kGradientPaletteSize; ++i) {
        const u32 c = kGradientPalette[i];
        char id[24];
        // The colour itself is the ImGui id, so palette entries have to differ from each other or
        // their buttons would clash.
        snprintf(id, sizeof(id), "##%u", c);
        const ImVec4 colour((c & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, ((c >> 16) & 255) / 255.0f, 1);
        if (i % 8 != 0) ImGui::SameLine();
        if (ImGui::ColorButton(id, colour, 0, ImVec2(size, size))) {
            out[0] = colour.x, out[1] = colour.y, out[2] = colour.z, out[3] = 1;
        }
    }
    ImGui::PopStyleVar();
    (void)editor;
}

}  // namespace

// The bar goes first so that the marker outlines lie on top of it. The state is dereferenced, so a
// null from GradientStateOf must be handled before this call.
void DrawGradientBarAndMarkers(Editor *editor, GradientEditState *state, fyr_effect_descriptor *emitter,
                               const fyr_graph *r, const fyr_graph *g, const fyr_graph *b, ImVec2 p, f32 c) {
    DrawBar(editor, emitter, r, g, b, p, c);
    DrawMarkers(state, r, g, b, p, c);
}

// Creates the slot on first use, so it can add to gradient_states. The graph type of red decides
// which of the emitter's two slots is returned.
GradientEditState *GradientStateOf(Editor *editor, fyr_effect_descriptor *emitter, const fyr_graph *red) {
    return StateFor(editor, emitter, red);
}

// Shown in this order, eight to a row. Keep the number of entries equal to kGradientPaletteSize:
// missing ones would become zero and share one button id.
const u32 kGradientPalette[kGradientPaletteSize] = {
    Rgb(255, 252, 240), Rgb(255, 240, 60),  Rgb(255, 200, 0),   Rgb(255, 140, 0),   Rgb(240, 90, 10),
    Rgb(220, 50, 10),   Rgb(200, 15, 5),    Rgb(140, 8, 5),     Rgb(255, 220, 180), Rgb(240, 210, 50),
    Rgb(210, 160, 30),  Rgb(170, 80, 15),   Rgb(130, 60, 15),   Rgb(80, 35, 10),    Rgb(110, 15, 20),
    Rgb(80, 5, 10),     Rgb(230, 240, 255), Rgb(160, 220, 255), Rgb(0, 220, 255),   Rgb(30, 120, 255),
    Rgb(20, 60, 210),   Rgb(10, 30, 170),   Rgb(5, 15, 100),    Rgb(3, 8, 50),      Rgb(180, 255, 150),
    Rgb(100, 240, 40),  Rgb(10, 180, 80),   Rgb(0, 150, 140),   Rgb(150, 40, 210),  Rgb(210, 20, 160),
    Rgb(255, 100, 160), Rgb(255, 50, 100),  Rgb(255, 255, 255), Rgb(200, 195, 190), Rgb(155, 150, 145),
    Rgb(115, 112, 108), Rgb(78, 75, 72),    Rgb(48, 46, 44),    Rgb(25, 24, 22),    Rgb(8, 8, 8),
    Rgb(190, 170, 230), Rgb(120, 40, 200),  Rgb(255, 110, 80),  Rgb(240, 140, 120), Rgb(130, 140, 40),
    Rgb(20, 100, 40),   Rgb(10, 80, 80),    Rgb(55, 45, 40),
};

// The table is indexed by the GradientEvent value, so its order must match the enum. Values
// outside 0 to 9 give null, just as kGradientNone does.
const char *GradientEventDescription(i32 event) {
    static const char *const kTexts[] = {nullptr,
                                         "Color was adjusted.",
                                         "Color was picked from palette.",
                                         "Color stop was added.",
                                         "Color stop was deleted.",
                                         "Color stop was moved.",
                                         "Preset gradient was applied.",
                                         "Gradient was flipped.",
                                         "Gradient was reset.",
                                         "Color ramp was pasted."};
    return event >= 0 && event <= 9 ? kTexts[event] : nullptr;
}

// Pair with FreeColorGradient, as ApplyGradientPreset does for its working copy.
void InitColorGradient(ColorGradient *gradient) {
    fyr__init_graph(&gradient->red, 8);
    fyr__init_graph(&gradient->green, 8);
    fyr__init_graph(&gradient->blue, 8);
}

// Releases the nodes of the graphs, not the struct, which belongs to the caller or to the presets
// vector.
void FreeColorGradient(ColorGradient *gradient) {
    fyr__free_graph_nodes(&gradient->red);
    fyr__free_graph_nodes(&gradient->green);
    fyr__free_graph_nodes(&gradient->blue);
}

void AdjustGradientColor(const f32 adjust[4], f32 *r, f32 *g, f32 *b) {
    const f32 brightness = adjust[1];
    const fyr_vec3 hsv = fyr__rgb_to_hsv(std::fmin(*r * brightness, 1.0f), std::fmin(*g * brightness, 1.0f),
                                         std::fmin(*b * brightness, 1.0f));
    f32 h = hsv.x + adjust[0];
    // One subtraction is enough because the popup's slider limits the shift to 360: hue 300
    // shifted by 120 is 420, which wraps to 60.
    if (h > 360) h -= 360;
    const f32 s = std::fmin(hsv.y * adjust[2], 1.0f);
    const f32 v = std::fmin(std::fmax((hsv.z - 0.5f) * adjust[3] + 0.5f, 0.0f), 1.0f);
    const fyr_vec3 rgb = fyr__hsv_to_rgb(h, s, v);
    *r = rgb.x, *g = rgb.y, *b = rgb.z;
}

i32 MoveGradientStop(fyr_graph *red, fyr_graph *green, fyr_graph *blue, i32 index, f32 position) {
    const u32 count = StopCount(red, green, blue);
    // The first stop, -1 for no stop, and an index past the end all come back unchanged without
    // touching the graphs.
    if (index <= 0 || (u32)index >= count) return index;
    position = std::fmin(std::fmax(position, 0.001f), 1.0f);
    i32 moved = index;
    for (fyr_graph *graph : {red, green, blue}) {
        // Each node is tagged with its old index, so that it can be recognised after sorting. With
        // stops at 0, 0.3, 0.6 and 1, moving index 1 to 0.8 sorts it behind the 0.6 stop, and the
        // search for tag 1 returns 2.
        for (u32 j = 0; j < count; ++j) fyr__get_graph_node(graph, j)->position_index = j;
        fyr__get_graph_node(graph, (u32)index)->frame = position;
        if (fyr__sort_graph_nodes(graph)) {
            for (u32 j = 0; j < count; ++j)
                if (fyr__get_graph_node(graph, j)->position_index == (u32)index) moved = (i32)j;
        }
        // Renumbers the nodes so that position_index matches their new order again.
        for (u32 j = 0; j < count; ++j) fyr__get_graph_node(graph, j)->position_index = j;
    }
    return moved;
}

void DrawColorSwatchPopup(f32 out[4], f32 dpi_scale) {
    // Cleared before the popup test, so a closed popup also reports no pick. Picked black still
    // differs from none, because its alpha is 1.
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!ImGui::BeginPopup("color_swatch_popup")) return;
    PaletteButtons(nullptr, out, 25 * dpi_scale);
    if (out[3] > 0) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void Editor::CreateGradientPresets() {
    fyr__vector_init(&gradient_presets);
    // Neutral settings: no hue shift, and factors of 1 for brightness, saturation and contrast.
    gradient_preset_adjust[0] = 0;
    gradient_preset_adjust[1] = gradient_preset_adjust[2] = gradient_preset_adjust[3] = 1;
    // One set of scratch graphs serves every row; each is reset before it is refilled and its
    // nodes are freed once at the end.
    fyr_graph work[3];
    for (u32 k = 0; k < 3; ++k) {
        fyr__init_graph(&work[k], 8);
        work[k].graph_type = FYR_GRAPH_OVERTIME_RED + k;
    }
    for (const PresetRow &row : kPresets) {
        for (u32 k = 0; k < 3; ++k) {
            // The reset supplies the first stop with its colour, which is why the loop below
            // starts at 1.
            fyr__reset_graph_to_default(&work[k], (&row.stops[0].r)[k], 20, true);
            for (u32 s = 1; s < row.count; ++s)
                fyr__add_graph_node_at(&work[k], row.stops[s].position, (&row.stops[s].r)[k], 0, 0, 0, 0, 0);
        }
        ColorGradient gradient;
        InitColorGradient(&gradient);
        // The empty gradient is stored first and its graphs are filled in place. The local is not
        // freed here; the stored element is released by FreeGradientEditor. A failed push ends the
        // loop with fewer presets, which the popup copes with because it goes by the vector's
        // count.
        ColorGradient *added = fyr__vector_push_back<ColorGradient>(&gradient_presets, gradient);
        if (!added) break;
        fyr__copy_graph(&work[0], &added->red, true);
        fyr__copy_graph(&work[1], &added->green, true);
        fyr__copy_graph(&work[2], &added->blue, true);
    }
    for (fyr_graph &graph : work) fyr__free_graph_nodes(&graph);
}

// One preset row: the stops as quads, each colour adjusted.
static void DrawPresetRow(const ColorGradient &preset, const f32 adjust[4], ImVec2 a, ImVec2 b) {
    ImDrawList *list = ImGui::GetWindowDrawList();
    const u32 count = StopCount(&preset.red, &preset.green, &preset.blue);
    const f32 w = b.x - a.x;
    for (u32 i = 0; i < count; ++i) {
        f32 c0[3] = {fyr__get_graph_node_value(&preset.red, i), fyr__get_graph_node_value(&preset.green, i),
                     fyr__get_graph_node_value(&preset.blue, i)};
        const u32 j = i + 1 < count ? i + 1 : i;
        f32 c1[3] = {fyr__get_graph_node_value(&preset.red, j), fyr__get_graph_node_value(&preset.green, j),
                     fyr__get_graph_node_value(&preset.blue, j)};
        // Adjusts local copies, so the preset keeps its original colours and moving a slider never
        // compounds earlier adjustments.
        AdjustGradientColor(adjust, &c0[0], &c0[1], &c0[2]);
        AdjustGradientColor(adjust, &c1[0], &c1[1], &c1[2]);
        const f32 from = fyr__get_graph_node(&preset.red, i)->frame;
        const f32 to = i + 1 < count ? fyr__get_graph_node(&preset.red, i + 1)->frame : 1.0f;
        const ImU32 u0 = ImGui::ColorConvertFloat4ToU32(ImVec4(c0[0], c0[1], c0[2], 1));
        const ImU32 u1 = ImGui::ColorConvertFloat4ToU32(ImVec4(c1[0], c1[1], c1[2], 1));
        list->AddRectFilledMultiColor(ImVec2(a.x + from * w, a.y), ImVec2(a.x + to * w, b.y), u0, u1, u1, u0);
    }
}

// The preset stays untouched: colours are adjusted in a working copy, which then replaces the
// target graphs.
void ApplyGradientPreset(const ColorGradient &preset, const f32 adjust[4], fyr_graph *r, fyr_graph *g, fyr_graph *b) {
    ColorGradient work;
    InitColorGradient(&work);
    fyr__copy_graphs_xyz(&preset.red, &preset.green, &preset.blue, &work.red, &work.green, &work.blue);
    const u32 count = StopCount(&work.red, &work.green, &work.blue);
    for (u32 i = 0; i < count; ++i) {
        f32 *rv = &fyr__get_graph_node(&work.red, i)->value, *gv = &fyr__get_graph_node(&work.green, i)->value,
            *bv = &fyr__get_graph_node(&work.blue, i)->value;
        AdjustGradientColor(adjust, rv, gv, bv);
    }
    fyr__copy_graphs_xyz(&work.red, &work.green, &work.blue, r, g, b);
    FreeColorGradient(&work);
}

// Returns true only in the frame in which a preset was applied, so the caller can record the
// change. The slider values live in the editor and therefore persist when the popup is reopened.
bool Editor::DrawGradientPresetsPopup(fyr_effect_descriptor *, fyr_graph *red, fyr_graph *green, fyr_graph *blue) {
    if (!ImGui::BeginPopup("color_gradient_popup")) return false;
    fyr_widgets::SliderFloatClamped("Hue", &gradient_preset_adjust[0], 0.0f, 360.0f, "%.1f");
    fyr_widgets::SliderFloatClamped("Brightness", &gradient_preset_adjust[1], 0.0f, 5.0f, "%.2f");
    fyr_widgets::SliderFloatClamped("Saturation", &gradient_preset_adjust[2], 0.0f, 2.0f, "%.2f");
    fyr_widgets::SliderFloatClamped("Contrast", &gradient_preset_adjust[3], 0.0f, 3.0f, "%.2f");
    bool applied = false;
    for (u32 i = 0; i < gradient_presets.count; ++i) {
        const ColorGradient *preset = fyr__vector_at<ColorGradient>(&gradient_presets, i);
        char id[40];
        snprintf(id, sizeof(id), "preset_gradient##%u", i);
        // The invisible button reserves the row and takes the click; the gradient is then painted
        // into its rectangle. A width of -1 stretches it to the right edge of the content area.
        const bool pressed = ImGui::InvisibleButton(id, ImVec2(-1, 20 * ui_scale));
        DrawPresetRow(*preset, gradient_preset_adjust, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        if (pressed && !applied) {
            ApplyGradientPreset(*preset, gradient_preset_adjust, red, green, blue);
            applied = true;
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
    return applied;
}

// Each preset's nodes must be freed before the vector that holds the graphs. The state slots
// contain plain values, so freeing their vector is enough, but pointers from GradientStateOf end
// with it.
void FreeGradientEditor(Editor *editor) {
    for (u32 i = 0; i < editor->gradient_presets.count; ++i)
        FreeColorGradient(fyr__vector_at<ColorGradient>(&editor->gradient_presets, i));
    fyr__vector_free(&editor->gradient_presets);
    for (fyr_graph &graph : editor->gradient_clipboard) fyr__free_graph_nodes(&graph);
    fyr__vector_free(&editor->gradient_states);
}

}  // namespace fyr_editor
