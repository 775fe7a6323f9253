// The effect and particle emitter rows on a toolkit context without a
// window, driven by synthetic mouse and key input: the grid-matched spawn
// amount (the particle library's count), the emission type's path record,
// the area-size drag's history entry, the exclusive draw orders, the layer's
// range, the animation length text and values typed past a row's range.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/properties/property_rows.h"
#include "editor/properties/row_widgets.h"
#include "support/headless_toolkit.h"
#include "support/recording_fixture.h"

namespace {

using fyr_editor::PropertyItem;
using fyr_editor::PropertyRowFunction;
using fyr_editor::PropertyRowRect;

// Shared fixture for the row tests. Each test draws a row for a frame, reads from `rect` and
// `last` where its widgets ended up, sets mouse or key state in the toolkit's io, and draws again
// so that the row reacts. Results are then read from the effect, the emitter and the history.
class PropertyRowsTest : public fyr_editor_test::RecordingTest {
protected:
    // The base class goes first because `editor` and `emitter` come from it, and the toolkit
    // context has to exist before GetIO can be called. `properties` is looked up once here and
    // used by the tests as a direct way to change what the rows draw.
    void SetUp() override {
        RecordingTest::SetUp();
        context = fyr_editor_test::CreateHeadlessToolkit();
        // The toolkit needs a valid display size before NewFrame. This one is larger than the 900
        // by 700 host window, so the whole window lies on the display and the mouse can reach it.
        ImGui::GetIO().DisplaySize = ImVec2(1000, 800);
        editor->InitNameTables();
        editor->current_emitter = emitter;
        editor->selected_item = emitter;
        properties = fyr__get_emitter_properties(emitter);
        item = {};
    }
    // Undoes SetUp in reverse: the vector handed to the rows and the toolkit context go first, and
    // the base class, which the editor comes from, goes last.
    void TearDown() override {
        fyr__vector_free(&pending);
        ImGui::DestroyContext(context);
        editor->FreeInitTables();
        RecordingTest::TearDown();
    }

    // One frame drawing `row` alone in a host window; keeps the row's
    // rectangle and its last widget's rectangle. With `text` the frame's text
    // is logged into it.
    void Frame(PropertyRowFunction *row, std::string *text = nullptr) {
        // The one `pending` vector is handed to the row in each frame, so its storage is reserved
        // before the row runs and is released only in TearDown.
        fyr__vector_reserve<fyr_editor::PendingChange>(&pending, 8);
        ImGuiIO &io = ImGui::GetIO();
        // A lambda that captures nothing can serve as the toolkit's plain function pointer, so the
        // target string travels through ClipboardUserData. The callback assigns and does not
        // append: after several logged frames the string holds only the last one.
        if (text) {
            io.ClipboardUserData = text;
            io.SetClipboardTextFn = [](void *user, const char *logged) { *static_cast<std::string *>(user) = logged; };
        }
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 700));
        ImGui::Begin("Rows");
        // Logging covers what is drawn between this call and LogFinish. LogFinish is what calls
        // the clipboard callback, so the callback must still be installed at that point.
        if (text) ImGui::LogToClipboard();
        rect = row(&item, editor.get(), effect, row_owner ? row_owner : emitter, &pending, nullptr);
        // Read straight after the row, because End and later widgets can replace the toolkit's
        // record of the last item.
        last = GImGui->LastItemData.Rect;
        if (text) ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        // The string belongs to the caller and may be gone by the next frame, so the callback does
        // not outlive this one.
        io.SetClipboardTextFn = nullptr;
    }
    void Frames(PropertyRowFunction *row, int count) {
        for (int i = 0; i < count; ++i) Frame(row);
    }
    // Takes `point` by value, so a position worked out from `last` or `rect` stays fixed while the
    // frames drawn here overwrite both. Afterwards they describe the row as it looks after the
    // click, with no mouse over it.
    void Click(PropertyRowFunction *row, ImVec2 point) {
        fyr_editor_test::ClickAt(point, [&] { Frame(row); });
        // The host window starts at 0,0, so this position is outside it and nothing is hovered in
        // the waiting frames.
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        Frames(row, 30);  // no double click with the next press
    }
    // Opens the combo that is the row's last widget and picks its entry at
    // `index` (counting the entries drawn).
    void PickComboEntry(PropertyRowFunction *row, int index) {
        // Draws once so that `last` is the combo of this row and not a widget left over from an
        // earlier one.
        Frame(row);
        Click(row, ImVec2(last.Min.x + 20, (last.Min.y + last.Max.y) * 0.5f));
        // An ASSERT in a helper returns from the helper only. The calling test carries on, so it
        // needs its own check of the picked value.
        ASSERT_FALSE(GImGui->OpenPopupStack.empty());
        ImGuiWindow *popup = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(popup, nullptr);
        // Entries are stacked one text line plus the item spacing apart, and the click goes to the
        // middle of the text. Index 0 is half a font height below the popup's first cursor
        // position; index 6 is six such steps further down.
        const f32 line = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
        const ImVec2 point(popup->Pos.x + 30,
                           popup->DC.CursorStartPos.y + line * (f32)index + ImGui::GetFontSize() * 0.5f);
        Click(row, point);
    }
    // Ctrl+click at `point`, the text typed, then Return; the row drawn in
    // every frame.
    void TypeInto(PropertyRowFunction *row, ImVec2 point, const std::string &text) {
        // KeysDown is indexed by the number stored in KeyMap, so the mapping and the later press
        // must use the same constant.
        constexpr int kEnterKey = 257;
        ImGuiIO &io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kEnterKey;
        io.MousePos = point;
        // One frame with the mouse resting on the widget comes before the press, so the press
        // meets a widget that is already hovered.
        Frame(row);
        // Ctrl held during the press turns a drag or slider field into a text field. Both are let
        // go before any text is sent, because the toolkit's text input ignores characters while
        // Ctrl is down.
        io.KeyCtrl = true;
        io.MouseDown[0] = true;
        Frame(row);
        io.MouseDown[0] = false;
        io.KeyCtrl = false;
        Frame(row);
        // The characters are only queued here and are consumed by the next frame. The field opens
        // with its old text selected, so they replace the old value and are not added to it.
        for (char c : text) io.AddInputCharacter((unsigned)c);
        Frame(row);
        // The toolkit reacts to a key going down, so Return needs one frame pressed, and is
        // released afterwards so that the next call counts as a new press.
        io.KeysDown[kEnterKey] = true;
        Frame(row);
        io.KeysDown[kEnterKey] = false;
        io.MousePos = ImVec2(-1, -1);
        Frames(row, 30);
    }
    fyr_graph *Graph(fyr_effect_descriptor *owner, u32 type) { return fyr_test::graph_of(owner, type); }
    // Returns a copy of the first node's value, so a test can keep an earlier reading and compare
    // it with a later one.
    f32 First(fyr_effect_descriptor *owner, u32 type) { return *fyr__get_graph_first_value_ptr(Graph(owner, type)); }
    // Tests take this count before an action. It is then also the index of the first entry that
    // the action adds.
    u32 Entries() { return History()->count; }
    // Needs at least one entry in the history, since it asks for index count - 1.
    std::string LastDescription() { return Entry(History()->count - 1)->description.data; }

    ImGuiContext *context = nullptr;
    fyr_effect_descriptor *row_owner = nullptr;  // the emitter argument of the rows; null: `emitter`
    PropertyItem item;
    fyr_vector pending = {};
    fyr_emitter_properties *properties = nullptr;
    // The rectangle the row function returned in the latest frame. Any call that draws overwrites
    // it, so positions needed later have to be copied out first.
    PropertyRowRect rect = {};
    ImRect last;
};

// Checks the matched amount in two ways: the editor's function against the library's count, and
// the drawn text against a literal number. The literal still catches a change that shifts both
// functions alike.
TEST_F(PropertyRowsTest, MatchedSpawnAmountIsTheLibrarysGridCount) {
    struct Case {
        u32 type, options, property_flags;
        f32 rows, columns, depth;
        // Area cases by hand: 3 * 3 * 3 filled is 27; without the fill only the one inner point
        // drops out, giving 26; open ends also lose the middle point of two faces, giving 24. A 3
        // by 1 by 3 grid has no inner point and stays at 9. The line counts its columns (7) and
        // the ellipse its rows (5).
        u32 shown;
    } cases[] = {
        {EmissionType_Area, FYR_OPTION_FILL_AREA, 0, 3, 3, 3, 27},
        {EmissionType_Area, 0, FYR_PROPERTY_AREA_OPEN_ENDS, 3, 3, 3, 24},
        {EmissionType_Area, 0, 0, 3, 3, 3, 26},
        {EmissionType_Area, 0, 0, 3, 1, 3, 9},
        {EmissionType_Cylinder, 0, 0, 4, 5, 1, 20},
        {EmissionType_Icosphere, 0, 0, 2, 1, 1, 642},
        {EmissionType_Line, 0, 0, 4, 7, 1, 7},
        {EmissionType_Ellipse, 0, 0, 5, 2, 2, 5},
    };
    for (const Case &c : cases) {
        properties->emission_type = c.type;
        properties->grid_rows = c.rows;
        properties->grid_columns = c.columns;
        properties->grid_depth = c.depth;
        // 3 differs from every expected count, so a row that showed the stored amount would fail
        // the text check.
        properties->spawn_amount = 3;
        // The emitter is carried from case to case, so the fill and open-ends bits are cleared
        // before the case's own are added. Otherwise the fill bit of the first case would turn the
        // expected 26 of the third into 27.
        emitter->option_flags = (emitter->option_flags & ~FYR_OPTION_FILL_AREA) | FYR_OPTION_SPAWN_ON_GRID | c.options;
        emitter->property_flags = (emitter->property_flags & ~FYR_PROPERTY_AREA_OPEN_ENDS) |
                                  FYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS | c.property_flags;
        const u32 library_count = (u32)fyr__spawn_grid_point_count(c.type, emitter->option_flags,
                                                                     emitter->property_flags, properties, 3.0);
        EXPECT_EQ(fyr_editor::GridSpawnAmount(emitter, properties), library_count);
        std::string text;
        Frame(fyr_editor::DrawSpawnAmountRow, &text);
        // The toolkit logs a framed field as its value in braces followed by its label, so this
        // finds the number belonging to this field and not one elsewhere in the row.
        EXPECT_NE(text.find("{ " + std::to_string(c.shown) + " } Spawn Amount"), std::string::npos)
            << "type " << c.type << ": " << text;
        EXPECT_EQ(properties->spawn_amount, 3u) << "the matched amount is shown, not stored";
    }
}

TEST_F(PropertyRowsTest, EmissionTypePathKeepsOnePathRecord) {
    // Clears the emitter's path index so that the first switch to the path type has to create a
    // record.
    emitter->emitter_path_index = FYR_INVALID_INDEX;
    properties->emission_type = EmissionType_Area;
    const u32 paths = library->emitter_paths.count;
    const u32 entries = Entries();

    // The enumeration value doubles as the entry's position in the combo. The check that follows
    // would notice if the two orders drifted apart.
    PickComboEntry(fyr_editor::DrawEmissionTypeRow, EmissionType_Path);
    ASSERT_EQ(properties->emission_type, (u32)EmissionType_Path);
    ASSERT_EQ(library->emitter_paths.count, paths + 1);
    const u32 path = emitter->emitter_path_index;
    ASSERT_NE(path, FYR_INVALID_INDEX);
    EXPECT_EQ(fyr__get_emitter_path(emitter)->path_extrusion_type, FYR_PATH_EXTRUSION_LINEAR);
    // The editor's own path index follows the emission type: it is the emitter's path while the
    // type is path and -1 otherwise, even though the emitter keeps its record.
    EXPECT_EQ(editor->path_index, (i32)path);

    PickComboEntry(fyr_editor::DrawEmissionTypeRow, EmissionType_Area);
    EXPECT_EQ(properties->emission_type, (u32)EmissionType_Area);
    EXPECT_EQ(emitter->emitter_path_index, path) << "the path stays with the emitter";
    EXPECT_EQ(editor->path_index, -1);

    PickComboEntry(fyr_editor::DrawEmissionTypeRow, EmissionType_Path);
    EXPECT_EQ(library->emitter_paths.count, paths + 1) << "no second path";
    EXPECT_EQ(emitter->emitter_path_index, path);
    EXPECT_EQ(editor->path_index, (i32)path);
    // Three picks make three entries, so creating the path record adds none of its own.
    EXPECT_EQ(Entries(), entries + 3);
    EXPECT_NE(LastDescription().find("emission_type changed to 6"), std::string::npos) << LastDescription();
}

TEST_F(PropertyRowsTest, AreaSizeDragMakesOneEntryForTheChangedGraph) {
    properties->emission_type = EmissionType_Area;
    for (u32 type : {FYR_GRAPH_PROPERTY_EMITTER_WIDTH, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT,
                     FYR_GRAPH_PROPERTY_EMITTER_DEPTH})
        *fyr__get_graph_first_value_ptr(Graph(emitter, type)) = 10.0f;
    const u32 entries = Entries();
    Frame(fyr_editor::DrawAreaSizeRow);
    // The three boxes share the value width with two gaps between them. Half a box from the left
    // edge is the middle of the first box, which edits the width.
    const f32 component = (fyr_editor::kRowValueWidth - 2 * ImGui::GetStyle().ItemInnerSpacing.x) / 3.0f;
    const ImVec2 start(last.Min.x + component * 0.5f, (last.Min.y + last.Max.y) * 0.5f);
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = start;
    Frame(fyr_editor::DrawAreaSizeRow);
    io.MouseDown[0] = true;
    Frame(fyr_editor::DrawAreaSizeRow);
    f32 during = 10.0f;
    // Moves right in five steps of 40 pixels, 200 in all. A step may leave the value unchanged but
    // may not lower it; the check after the release demands a real increase.
    for (int i = 1; i <= 5; ++i) {
        io.MousePos = ImVec2(start.x + 40.0f * (f32)i, start.y);
        Frame(fyr_editor::DrawAreaSizeRow);
        EXPECT_GE(First(emitter, FYR_GRAPH_PROPERTY_EMITTER_WIDTH), during) << "the graph follows the drag";
        during = First(emitter, FYR_GRAPH_PROPERTY_EMITTER_WIDTH);
    }
    EXPECT_EQ(Entries(), entries) << "nothing recorded while dragging";
    io.MouseDown[0] = false;
    // The release is first seen by the next frame, so the row must be drawn again before an entry
    // can be expected.
    Frames(fyr_editor::DrawAreaSizeRow, 2);
    EXPECT_GT(First(emitter, FYR_GRAPH_PROPERTY_EMITTER_WIDTH), 10.0f);
    EXPECT_EQ(First(emitter, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT), 10.0f);
    EXPECT_EQ(First(emitter, FYR_GRAPH_PROPERTY_EMITTER_DEPTH), 10.0f);
    // Has to hold before the next line reads the entry at index `entries`.
    ASSERT_EQ(Entries(), entries + 1);
    EXPECT_EQ(Entry(entries)->graph_type, (i32)FYR_GRAPH_PROPERTY_EMITTER_WIDTH);
    // The marks for the three components must be back at zero once the edit is recorded; joining
    // them with OR tests all three at once.
    EXPECT_EQ(editor->area_size_changed[0] | editor->area_size_changed[1] | editor->area_size_changed[2], 0);
}

TEST_F(PropertyRowsTest, AgeAndDepthDrawOrdersExcludeEachOther) {
    item.owner_kind = fyr_editor::kPropertyOwnerEffect;
    // Starts with depth order alone, the state in which the row also draws its depth options and
    // is at its tallest.
    effect->effect_flags = (effect->effect_flags & ~FYR_EFFECT_DRAW_ORDER_BY_AGE) | FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    Frame(fyr_editor::DrawDrawOrderRow);
    // A checkbox is a square one frame height wide. Age is the row's first line and depth the
    // second, so both points stay valid when the options below them appear or vanish.
    const f32 box = ImGui::GetFrameHeight();
    const f32 line = box + ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 age(rect.min.x + box * 0.5f, rect.min.y + box * 0.5f);
    const ImVec2 depth(age.x, age.y + line);
    const f32 depth_only_bottom = rect.max.y;
    const u32 entries = Entries();

    Click(fyr_editor::DrawDrawOrderRow, age);
    EXPECT_TRUE(effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_AGE);
    EXPECT_FALSE(effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    ASSERT_EQ(Entries(), entries + 1) << "one entry for the pair";
    const std::string change = fyr_editor_test::RecordingTest::Text(Entry(entries)->change_text);
    // The flag may be written as any nonzero number, so the test asks for the key to be present
    // and for its value not to begin with 0, and does not expect a literal 1.
    EXPECT_EQ(change.find("draw_order_by_age=0"), std::string::npos) << change;
    EXPECT_NE(change.find("draw_order_by_age="), std::string::npos) << change;
    EXPECT_NE(change.find("draw_order_by_depth=0"), std::string::npos) << change;
    EXPECT_LT(rect.max.y, depth_only_bottom) << "the depth options are hidden";

    Click(fyr_editor::DrawDrawOrderRow, depth);
    EXPECT_FALSE(effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_AGE);
    EXPECT_TRUE(effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    EXPECT_EQ(Entries(), entries + 2);

    // Undo gives back age order without depth order.
    editor->RestoreHistoryEntry(Entry(entries), effect);
    // The entry holds the state after the first click, not before it. Restoring it while depth
    // order is on therefore brings age order back and removes depth order.
    EXPECT_TRUE(effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_AGE);
    EXPECT_FALSE(effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_DEPTH);
}

TEST_F(PropertyRowsTest, LayerOutsideZeroToThreeIsRefusedWithoutAnEntry) {
    Frame(fyr_editor::DrawLayerRow);
    const f32 button = ImGui::GetFrameHeight();
    const f32 y = (rect.min.y + rect.max.y) * 0.5f;
    // The step buttons sit at the right end of the value width, plus outermost. With 20 pixel
    // buttons and a gap of 4, the centres are 10 and 34 pixels left of that end.
    const ImVec2 plus(rect.min.x + fyr_editor::kRowValueWidth - button * 0.5f, y);
    const ImVec2 minus(plus.x - button - ImGui::GetStyle().ItemInnerSpacing.x, y);
    struct Case {
        u32 layer;
        ImVec2 button;
        u32 stored;
        bool recorded;
    } cases[] = {{3, plus, 3, false}, {0, minus, 0, false}, {1, plus, 2, true}};
    // Both ends are tried from the outside and one step from the inside. The layer is unsigned, so
    // a step below 0 that was let through would wrap to a huge number.
    for (const Case &c : cases) {
        // Written directly and not through the row, so setting the start value adds no history
        // entry.
        properties->layer = c.layer;
        const u32 entries = Entries();
        Click(fyr_editor::DrawLayerRow, c.button);
        EXPECT_EQ(properties->layer, c.stored) << "from " << c.layer;
        EXPECT_EQ(Entries(), entries + (c.recorded ? 1 : 0)) << "from " << c.layer;
    }
}

TEST_F(PropertyRowsTest, AnimationLengthFollowsTheFrameRate) {
    // Ten frames at 20 per second last half a second, hence the 500.0 milliseconds expected below.
    // Start 0 and end 9 take in all ten frames.
    fyr_image_record image = {};
    image.frame_count = 10.0f;
    void *kept = emitter->image;
    emitter->image = &image;
    emitter->image_end_frame = 9.0f;
    properties->image_start_frame = 0.0f;
    properties->image_frame_rate = 20.0f;
    emitter->option_flags |= FYR_OPTION_IMAGE_PLAY_ONCE;
    std::string text;
    Frame(fyr_editor::DrawAnimationOptionsRow, &text);
    EXPECT_NE(text.find("Animation Length: 500.0 (millisecs)"), std::string::npos) << text;
    EXPECT_NE(text.find("Set Lifetime to Animation Length"), std::string::npos) << text;

    // The button makes the base life the animation's length, with one entry
    // for the graph.
    const u32 entries = Entries();
    // The button is the row's last widget in this state, so `last` from the frame just drawn gives
    // its place.
    Click(fyr_editor::DrawAnimationOptionsRow, ImVec2(last.Min.x + 10, (last.Min.y + last.Max.y) * 0.5f));
    EXPECT_FLOAT_EQ(First(emitter, FYR_GRAPH_BASE_LIFE), 500.0f);
    EXPECT_FLOAT_EQ(First(emitter, FYR_GRAPH_VARIATION_LIFE), 0.0f);
    ASSERT_EQ(Entries(), entries + 1);
    EXPECT_EQ(Entry(entries)->graph_type, (i32)FYR_GRAPH_BASE_LIFE);
    // The string is replaced by this frame's text, so the button found earlier cannot be found
    // again by mistake.
    Frame(fyr_editor::DrawAnimationOptionsRow, &text);
    EXPECT_EQ(text.find("Set Lifetime to Animation Length"), std::string::npos) << "the life already matches";

    // No frame rate: no length to give, nothing to press.
    properties->image_frame_rate = 0.0f;
    // With a rate of 0, frames divided by rate has no finite result, so the row shows n/a and
    // offers no button.
    Frame(fyr_editor::DrawAnimationOptionsRow, &text);
    EXPECT_NE(text.find("Animation Length: n/a"), std::string::npos) << text;
    EXPECT_EQ(text.find("Set Lifetime to Animation Length"), std::string::npos) << text;

    // One frame: no animation options at all.
    image.frame_count = 1.0f;
    Frame(fyr_editor::DrawAnimationOptionsRow, &text);
    // A row that draws nothing returns an empty rectangle, which is what this looks for.
    EXPECT_EQ(rect.max.x, 0.0f);
    // `image` is a local variable, so the emitter gets its former pointer back before the function
    // ends.
    emitter->image = kept;
}

// A value typed into a row (Ctrl+click, text, Return) keeps to the row's
// range as a dragged one does: too high gives the maximum, too low the
// minimum, a number too large for a float (infinite) the bound on its side,
// and a result that is not a number ("*1e39" over 0) the value before. A row
// without a range refuses a value that is not finite. History drags record
// the value kept.
TEST_F(PropertyRowsTest, TypedValuesKeepToTheRowsRange) {
    fyr_emitter_path *path = fyr__get_emitter_path(emitter);
    ASSERT_NE(path, nullptr);
    fyr_editor::EffectEditorRecord *emitter_record = editor->GetEffectRecord(emitter->user_data);
    ASSERT_NE(emitter_record, nullptr);
    // The value a case types into, as a float (unsigned values converted);
    // a graph row's value is its graph's first node, which the graph row's
    // commit also keeps within the graph's own range (the area size row
    // writes its graphs without that commit).
    struct Value {
        f32 *f = nullptr;
        u32 *u = nullptr;
        fyr_graph *graph = nullptr;
        // A double holds every float and every 32-bit unsigned value exactly, so both kinds can be
        // compared through one type.
        f64 Get() const { return f ? (f64)*f : (f64)*u; }
        // The expected result after both limits. A row bound of 999 stays 999 if the graph's range
        // reaches that far; otherwise the graph's own limit is expected.
        f64 Kept(f64 row_bound) const {
            if (!graph) return row_bound;
            const fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
            return std::clamp(row_bound, (f64)range.value_min, (f64)range.value_max);
        }
        void Set(f64 v) const {
            if (f) *f = (f32)v;
            else *u = (u32)v;
        }
    };
    // Finds the graph through the editor's index for that owner and type, then keeps a pointer to
    // its first value. The pointer is taken while the table is built and must stay valid until its
    // case has run.
    auto graph_value = [&](fyr_effect_descriptor *owner, u32 type) {
        fyr_graph *graph =
            fyr_editor::ItemGraphAt(owner, (i32)type, fyr_editor::ItemGraphIndex(editor.get(), owner, (i32)type));
        return Value{fyr__get_graph_first_value_ptr(graph), nullptr, graph};
    };
    struct Case {
        const char *name;
        PropertyRowFunction *row;
        fyr_editor::PropertyOwnerKind owner_kind;
        // Run just before its case and not while the table is built, because the cases share one
        // effect and one emitter and each changes the type or flags for those after it.
        std::function<void()> prepare;  // emission type and flags the row needs
        Value value;
        // Differs from the expected value where a bound is tested, so an ignored edit fails. The
        // cases that expect the old value back start at that value.
        f64 start;
        // Text beginning with * multiplies the current value. 1e39 is beyond the largest float,
        // about 3.4e38, and becomes infinite; 0 times infinity is not a number.
        const char *typed;
        f64 kept;
        int component;         // -1: the row's last widget; else that box of a row of boxes
        int components;
        f32 width;             // of the row of boxes: the row's first widget, or its last after a button
        const char *recorded;  // text the history entry shows; null: not checked
    };
    const auto none = [] {};
    // The inner function runs after this one has returned, so it captures `t` by value.
    const auto type = [&](u32 t) { return [this, t] { properties->emission_type = t; }; };
    // Puts the effect into the state where the sort passes field is the last widget of the draw
    // order row, which is where a case with component -1 types.
    const auto depth_order = [&] {
        effect->effect_flags = (effect->effect_flags & ~(FYR_EFFECT_DRAW_ORDER_BY_AGE | FYR_EFFECT_GUARANTEED_DRAW_ORDER)) |
                               FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    };
    const auto effect_row = fyr_editor::kPropertyOwnerEffect;
    const auto emitter_row = fyr_editor::kPropertyOwnerEmitter;
    // Degrees to radians: the row is typed in degrees while its graph holds radians, so the limit
    // of 1080 degrees is stored as about 18.85.
    const f64 radian = 6.2831855 / 360.0;
    const Case cases[] = {
        {"global amount, too high", fyr_editor::DrawGlobalAmountRow, effect_row, none,
         graph_value(effect, FYR_GRAPH_GLOBAL_AMOUNT), 1.0, "5000", 999.0, -1, 1, 0.0f, nullptr},
        {"global amount, too low", fyr_editor::DrawGlobalAmountRow, effect_row, none,
         graph_value(effect, FYR_GRAPH_GLOBAL_AMOUNT), 1.0, "-5", 0.0, -1, 1, 0.0f, nullptr},
        {"global velocity, infinite", fyr_editor::DrawGlobalVelocityRow, effect_row, none,
         graph_value(effect, FYR_GRAPH_GLOBAL_VELOCITY), 1.0, "1e39", 999.0, -1, 1, 0.0f, nullptr},
        {"effect roll, degrees too high", fyr_editor::DrawEffectTransformRollRow, effect_row, none,
         graph_value(effect, FYR_GRAPH_TRANSFORM_ROLL), 0.0, "5000", 1080.0 * radian, -1, 1, 0.0f, nullptr},
        {"effect roll, not a number", fyr_editor::DrawEffectTransformRollRow, effect_row, none,
         graph_value(effect, FYR_GRAPH_TRANSFORM_ROLL), 0.0, "*1e39", 0.0, -1, 1, 0.0f, nullptr},
        {"effect loop length, too low", fyr_editor::DrawEffectLoopLengthRow, effect_row, none,
         {&effect->loop_length}, 100.0, "-100", 0.0, -1, 1, 0.0f, "changed to 0"},
        {"effect loop length, too high", fyr_editor::DrawEffectLoopLengthRow, effect_row, none,
         {&effect->loop_length}, 100.0, "1e20", 2147483648.0, -1, 1, 0.0f, "changed to 2147483648"},
        {"extra sort passes, too high", fyr_editor::DrawDrawOrderRow, effect_row, depth_order,
         {nullptr, &effect->sort_passes}, 1.0, "7", 5.0, -1, 1, 0.0f, "changed to 5"},
        {"extra sort passes, negative", fyr_editor::DrawDrawOrderRow, effect_row, depth_order,
         {nullptr, &effect->sort_passes}, 3.0, "-1", 0.0, -1, 1, 0.0f, "changed to 0"},
        {"effect hue, too high", fyr_editor::DrawEffectHueRow, effect_row, none,
         {&editor->GetEffectRecord(effect->user_data)->hue}, 10.0, "500", 360.0, -1, 1, 0.0f, nullptr},
        {"effect offset, infinite refused", fyr_editor::DrawEffectOffsetRow, effect_row, none,
         {&effect->emitter_handle_y}, 2.5, "1e39", 2.5, 1, 3, fyr_editor::kRowValueWidth, nullptr},
        {"ellipse points, too high", fyr_editor::DrawGridPointsRow, emitter_row, type(EmissionType_Ellipse),
         {&properties->grid_rows}, 10.0, "1e20", 9999999.0, -1, 1, 0.0f, "changed to 9999999"},
        {"ellipse points, minus infinity", fyr_editor::DrawGridPointsRow, emitter_row, type(EmissionType_Ellipse),
         {&properties->grid_rows}, 10.0, "-1e39", 1.0, -1, 1, 0.0f, nullptr},
        {"area grid depth, too low", fyr_editor::DrawGridPointsRow, emitter_row, type(EmissionType_Area),
         {&properties->grid_depth}, 4.0, "0", 1.0, 2, 3, fyr_editor::kRowValueWidth, nullptr},
        {"area grid columns, too high", fyr_editor::DrawGridPointsRow, emitter_row, type(EmissionType_Area),
         {&properties->grid_columns}, 4.0, "1e20", 9999999.0, 1, 3, fyr_editor::kRowValueWidth, nullptr},
        {"icosphere sub-divisions, negative", fyr_editor::DrawIcosphereSubDivisionsRow, emitter_row,
         type(EmissionType_Icosphere), {&properties->grid_rows}, 3.0, "-1", 1.0, -1, 1, 0.0f, "changed to 1"},
        {"icosphere sub-divisions, too high", fyr_editor::DrawIcosphereSubDivisionsRow, emitter_row,
         type(EmissionType_Icosphere), {&properties->grid_rows}, 3.0, "7", 5.0, -1, 1, 0.0f, "changed to 5"},
        {"area width, too high", fyr_editor::DrawAreaSizeRow, emitter_row, type(EmissionType_Area),
         {graph_value(emitter, FYR_GRAPH_PROPERTY_EMITTER_WIDTH).f}, 1.0, "1e6", 99999.0, 0, 3,
         fyr_editor::kRowValueWidth, nullptr},
        {"spawn amount variation, negative", fyr_editor::DrawSpawnAmountVariationRow, emitter_row, none,
         {nullptr, &properties->spawn_amount_variation}, 4.0, "-1", 0.0, -1, 1, 0.0f, nullptr},
        {"image handle y, too low", fyr_editor::DrawImageHandleRow, emitter_row, none,
         {&fyr__get_emitter_gpu_data(emitter)->image_handle_y}, 0.5, "-500", -128.0, 1, 2,
         fyr_editor::kRowValueWidth, nullptr},
        {"emitter hue, not a number", fyr_editor::DrawEmitterHueRow, emitter_row, none, {&emitter_record->hue}, 0.0,
         "*1e39", 0.0, -1, 1, 0.0f, nullptr},
        {"emitter hue, too low", fyr_editor::DrawEmitterHueRow, emitter_row, none, {&emitter_record->hue}, 90.0,
         "-20", 0.0, -1, 1, 0.0f, nullptr},
        {"path offset x, too high", fyr_editor::DrawPathOffsetRow, emitter_row, type(EmissionType_Path),
         {&path->path_handle_x}, 0.0, "5000", 1000.0, 0, 3, 200.0f, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        item.owner_kind = c.owner_kind;
        c.prepare();
        // Get and Set use whichever pointer is not null, so one of the two must be there.
        ASSERT_TRUE(c.value.f || c.value.u);
        c.value.Set(c.start);
        Frame(c.row);
        ImVec2 point(last.Min.x + 20.0f, last.GetCenter().y);  // inside the frame, left of the label
        if (c.component >= 0) {
            const f32 spacing = ImGui::GetStyle().ItemInnerSpacing.x;
            // For example, a width of 200 with three boxes and a gap of 4 gives boxes of (200 - 8)
            // / 3 = 64, and the middle box is centred 64 + 4 + 32 = 100 pixels from the left.
            const f32 box = (c.width - spacing * (f32)(c.components - 1)) / (f32)c.components;
            // In the area size row a button comes before the boxes, so their left edge is that of
            // the last widget and not that of the row.
            const bool after_button = c.row == fyr_editor::DrawAreaSizeRow;
            const f32 left = after_button ? last.Min.x : rect.min.x;
            point = ImVec2(left + (box + spacing) * (f32)c.component + box * 0.5f,
                           rect.min.y + ImGui::GetFrameHeight() * 0.5f);
        }
        const u32 entries = Entries();
        TypeInto(c.row, point, c.typed);
        const f64 kept = c.value.Kept(c.kept);
        // The relative part allows for float rounding on large values, about 2147 at 2147483648;
        // the constant part keeps a small tolerance when the expected value is 0.
        EXPECT_NEAR(c.value.Get(), kept, std::fabs(kept) * 1e-6 + 1e-6) << "typed " << c.typed;
        EXPECT_FALSE(std::isnan(c.value.Get()));
        if (c.recorded) {
            ASSERT_GT(Entries(), entries);
            EXPECT_NE(LastDescription().find(c.recorded), std::string::npos) << LastDescription();
        }
    }
    // The rows stored through the particle library's setter: every grid
    // count lies in the range the spawn steps take.
    for (f32 count : {properties->grid_rows, properties->grid_columns, properties->grid_depth}) {
        // A value that is not a number fails both comparisons, and an infinite one fails one of
        // them.
        EXPECT_GE(count, 0.0f);
        EXPECT_LE(count, FYR_MAX_GRID_POINTS);
    }
}

// The segment count, edited in place on the ribbon emitter: a typed count
// past either end of 32 to 1024 gives that end.
TEST_F(PropertyRowsTest, TypedSegmentCountKeepsTo32To1024) {
    // Makes the ribbon the editor's current emitter and, through `row_owner`, the emitter that
    // Frame passes to the row.
    editor->current_emitter = nullptr;
    editor->current_ribbon = ribbon;
    row_owner = ribbon;
    fyr_ribbon_settings *settings = fyr__get_ribbon_settings(ribbon);
    struct Case {
        const char *typed;
        u32 kept;
    } cases[] = {{"5000", 1024}, {"-1", 32}, {"10", 32}, {"100", 96}};
    // 100 lies inside the range and still becomes 96, which is 3 * 32, so a typed count is also
    // brought to a coarser step and not only held between the ends.
    for (const Case &c : cases) {
        // 128 is none of the expected results, so an edit that had no effect would fail.
        settings->ribbon_segment_count = 128;
        Frame(fyr_editor::DrawRibbonSegmentCountRow);
        TypeInto(fyr_editor::DrawRibbonSegmentCountRow, ImVec2(last.Min.x + 20.0f, last.GetCenter().y), c.typed);
        EXPECT_EQ(settings->ribbon_segment_count, c.kept) << "typed " << c.typed;
        // The applied count has to move together with the edited one.
        EXPECT_EQ(settings->applied_segment_count, (u64)c.kept) << "typed " << c.typed;
    }
}

// Every row of the registry draws for a particle emitter of each emission
// type, with and without grid spawning, and for the ribbon emitter, also as
// a search result (the sanitizers watch the reads).
TEST_F(PropertyRowsTest, EveryRowDrawsForEveryEmissionType) {
    // The graph records and the registry are set up first, because the rows drawn below come from
    // the registry and run against this editor.
    ASSERT_EQ(editor->InitGraphEditorRecords(&editor->graph_editor_records), 0);
    editor->BuildPropertyRegistry();
    // Draws the whole registry in one frame and one window, unlike Frame, which draws a single
    // row.
    auto draw_all = [&](fyr_effect_descriptor *owner, bool search) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 700));
        ImGui::Begin("Rows");
        for (u32 s = 0; s < editor->property_sections.count; ++s) {
            auto *section = fyr__vector_at<fyr_editor::PropertySection>(&editor->property_sections, s);
            for (u32 g = 0; g < section->groups.count; ++g) {
                auto *group = fyr__vector_at<fyr_editor::PropertyGroup>(&section->groups, g);
                for (u32 i = 0; i < group->items.count; ++i) {
                    // A copy is drawn so that the search mark does not stay behind in the registry
                    // for the next pass.
                    PropertyItem copy = *fyr__vector_at<PropertyItem>(&group->items, i);
                    copy.drawn_in_search_results = search ? 1 : 0;
                    // Rows sharing a window need separate ids. Section 1, group 2, item 3 gives
                    // 10203; the numbers stay distinct while there are fewer than 100 groups in a
                    // section and 100 items in a group.
                    ImGui::PushID((int)(s * 10000 + g * 100 + i));
                    copy.draw(&copy, editor.get(), effect, owner, &pending, nullptr);
                    ImGui::PopID();
                }
            }
            if (section->after_draw) section->after_draw(nullptr, editor.get(), effect, owner, &pending, nullptr);
        }
        ImGui::End();
        ImGui::Render();
    };
    for (u32 type = 0; type <= EmissionType_SpawnOnRibbon; ++type) {
        // The grid flag also selects the search mode: each type is drawn once without grid
        // spawning as a normal row and once with it as a search result.
        for (u32 grid : {0u, FYR_OPTION_SPAWN_ON_GRID}) {
            properties->emission_type = type;
            emitter->option_flags = (emitter->option_flags & ~FYR_OPTION_SPAWN_ON_GRID) | grid;
            draw_all(emitter, grid != 0);
        }
    }
    editor->current_emitter = nullptr;
    editor->current_ribbon = ribbon;
    draw_all(ribbon, false);
    // The registry was built by this test and not by SetUp, so it is released here.
    editor->FreePropertyTables();
}

TEST_F(PropertyRowsTest, PathGraphRowsShowTheirButtonAndDragTooltips) {
    // The table must exist before `slot` reads from it, and the setting turns the tooltips on.
    editor->BuildTooltipTable();
    fyr__set_data_value_bool(&editor->settings, "show_tool_tips", 1);
    struct Case {
        const char *row_name;
        PropertyRowFunction *row;
        // Positions in the editor's tooltip table. The expected texts are read from there, so
        // rewording a tooltip does not break the test.
        u32 button, drag;
    };
    const Case cases[] = {
        {"extrusion amount", fyr_editor::DrawPathExtrusionAmountRow, 151, 150},
        {"arc size", fyr_editor::DrawPathArcSizeRow, 39, 176},
        {"arc offset", fyr_editor::DrawPathArcOffsetRow, 38, 177},
    };
    const auto slot = [&](u32 i) { return std::string(*fyr__vector_at<const char *>(&editor->tooltips, i)); };
    // The text of the frames drawn with the mouse at `point` (a tooltip
    // shows from its second frame).
    const auto tooltip_at = [&](PropertyRowFunction *row, ImVec2 point) {
        ImGui::GetIO().MousePos = point;
        std::string text;
        // Each frame replaces the string, so what is returned is the text of the third frame, with
        // the tooltip already open.
        for (int frame = 0; frame < 3; ++frame) Frame(row, &text);
        return text;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row_name);
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        Frame(c.row);
        // Both points are copied before the hovering starts, since tooltip_at draws again and
        // overwrites `rect` and `last`. The button is the row's first widget, so a point 4 pixels
        // inside the row's corner hits it.
        const ImVec2 button(rect.min.x + 4.0f, rect.min.y + 4.0f);
        const ImVec2 drag(last.GetCenter());
        const std::string over_button = tooltip_at(c.row, button);
        EXPECT_NE(over_button.find(slot(c.button)), std::string::npos) << over_button;
        // Looking for the other widget's text as well catches a row that shows both tooltips or
        // has them swapped.
        EXPECT_EQ(over_button.find(slot(c.drag)), std::string::npos) << over_button;
        const std::string over_drag = tooltip_at(c.row, drag);
        EXPECT_NE(over_drag.find(slot(c.drag)), std::string::npos) << over_drag;
        EXPECT_EQ(over_drag.find(slot(c.button)), std::string::npos) << over_drag;
    }
    ImGui::GetIO().MousePos = ImVec2(-1, -1);
}

}  // namespace
