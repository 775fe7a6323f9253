// The effect library window over a headless toolkit: text search and the
// filter, the rows drawn and the flat list that keyboard navigation walks,
// selection by click, and drag and drop through the toolkit's own drag
// protocol with synthetic mouse input, read back from the move queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sparkweave/effect_tree.h"
#include "editor/commands/move_request.h"
#include "editor/graph/graph_selection.h"
#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/library/library_window.h"
#include "editor/shell/notifications.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::FindTextNoCase;
using fyr_editor::MoveRequest;

// FindTextNoCase yields the index of the first match, or -1 when there is none. An empty search
// text matches at 0, even in an empty name. "aaab" with "aab" gives 1: the attempt at 0 fails on
// its third character, and the search has to resume at 1 instead of after the characters already
// compared. "ABCabc" with "cA" gives 2, a match that spans the change of case.
TEST(FindTextNoCaseTest, FirstPositionWithoutCase) {
    struct Case {
        const char *name;
        const char *text;
        i32 position;
    };
    const Case cases[] = {
        {"Fire", "fire", 0},      {"Big Fire", "FIRE", 4}, {"Fire", "", 0},       {"Fir", "Fire", -1},
        {"Smoke", "oke", 2},      {"Smoke", "okes", -1},   {"", "a", -1},         {"", "", 0},
        {"aaab", "aab", 1},       {"Torch", "x", -1},      {"ABCabc", "cA", 2},   {"Spark.1", ".1", 5},
    };
    for (const Case &c : cases) {
        fyr_str64 name = {};
        fyr__str_set(&name, c.name);
        EXPECT_EQ(FindTextNoCase(&name, c.text), c.position) << c.name << " / " << c.text;
    }
}

// The frame an emitter's thumbnail shows: animated forwards or backwards at
// the image frame rate (ticks at 60 a second), a random start frame every
// 10 ticks, else the start frame; every form stays inside the shape's
// frames, also for rates and start frames out of range.
TEST(ThumbnailFrameTest, FrameTable) {
    // This test runs without the fixture, so it starts the effect library's memory itself, with 16
    // MiB, before the first library is created.
    fyr_InitialiseMemory(16ull << 20);
    fyr_effect_library *library = fyr_CreateLibrary();
    fyr_effect_descriptor *emitter = fyr_test::add_particle_emitter(fyr__add_effect(library, "Fx"), "E");
    fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    struct Case {
        u32 flags;
        f32 rate, start;
        u32 frames, tick, frame;
    };
    const u32 animate = FYR_OPTION_IMAGE_ANIMATE, reverse = FYR_OPTION_IMAGE_REVERSE_ANIMATION;
    // At 30 frames a second, 60 ticks a second make two ticks per frame: tick 34 is frame 17, and
    // 17 mod 8 is 1. In reverse, tick 2 is one step back from the last frame, 7 - 1 = 6. The
    // random form at tick 35 is in its fourth period of 10 ticks and gives 3. A start frame of 50
    // is held to 7 and one of -3 to 0, while a negative rate or a rate of 1e30 gives frame 0.
    const Case cases[] = {
        {animate, 30.0f, 0.0f, 8, 0, 0},           {animate, 30.0f, 0.0f, 8, 2, 1},
        {animate, 30.0f, 0.0f, 8, 34, 1},          {animate | reverse, 30.0f, 0.0f, 8, 2, 6},
        {animate | reverse, 30.0f, 0.0f, 8, 0, 7}, {FYR_OPTION_IMAGE_RANDOM_START_FRAME, 0.0f, 0.0f, 8, 35, 3},
        {0, 0.0f, 5.0f, 8, 99, 5},                 {0, 0.0f, 50.0f, 8, 0, 7},
        {0, 0.0f, -3.0f, 8, 0, 0},                 {animate, -30.0f, 0.0f, 8, 9, 0},
        {animate, 30.0f, 0.0f, 1, 9, 0},           {animate, 1e30f, 0.0f, 4, 1000, 0},
    };
    for (const Case &c : cases) {
        // Clears the three flags under test before setting the case's own, so that no case
        // inherits them from the one before; the emitter's other options stay as they were
        // created.
        emitter->option_flags = (emitter->option_flags & ~(animate | reverse | FYR_OPTION_IMAGE_RANDOM_START_FRAME)) | c.flags;
        properties->image_frame_rate = c.rate;
        properties->image_start_frame = c.start;
        const u32 frame = fyr_editor::ThumbnailFrame(emitter, c.frames, c.tick);
        EXPECT_EQ(frame, c.frame) << "flags " << c.flags << " rate " << c.rate << " start " << c.start << " tick " << c.tick;
        EXPECT_LT(frame, c.frames);
    }
    fyr_FreeLibrary(library);
}

// Builds a tree of two top-level effects, Fire (Core, Sparks) and Smoke (Puff), and the folder
// Props (Torch, Lamp). Tests steer it through the open and close requests in the row records and
// through mouse input, run frames with Draw, and then read the editor's state. Row rectangles and
// the flat list are results of drawing, so a test has to draw before it aims at a row.
class LibraryWindowTest : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        editor->InitGraphLookupTables();
        library = fyr_CreateLibrary();
        editor->library = library;
        fire = fyr__add_effect(library, "Fire");
        fyr_test::add_particle_emitter(fire, "Core");
        fyr_test::add_particle_emitter(fire, "Sparks");
        smoke = fyr__add_effect(library, "Smoke");
        fyr_test::add_particle_emitter(smoke, "Puff");
        props = fyr__add_folder(library, "Props");
        // Each effect is created at the top level and moved at once, because IntoFolder takes the
        // last top-level entry off the list.
        torch = IntoFolder(fyr__add_effect(library, "Torch"));
        lamp = IntoFolder(fyr__add_effect(library, "Lamp"));
        // The records are synchronised once the tree is complete, since Record looks them up from
        // the next line on.
        fyr__rebuild_library_index(library);
        editor->SyncLibraryRecords(library);
        // Drops any close request a record starts with, so that it cannot compete with the open
        // requests the tests make.
        for (fyr_effect_descriptor *item : {fire, smoke, props, torch, lamp}) Record(item)->row_close_request = 0;
    }
    // Moves `effect` from the top level into Props. It erases the last top-level entry without
    // comparing it with `effect`, so the effect must be the one added most recently; with another
    // added in between, the wrong entry would go. The parent is set before the library is
    // reindexed, so that the index is made from the final tree.
    fyr_effect_descriptor *IntoFolder(fyr_effect_descriptor *effect) {
        fyr__vector_erase<fyr_effect_descriptor *>(&library->effects, library->effects.count - 1);
        fyr__add_sub_effect(props, effect);
        effect->parent = props;
        fyr__reindex_library(library);
        return effect;
    }
    // Finds the editor's side of an item, such as its row rectangle, open state and history,
    // through the user data stored in the descriptor.
    fyr_editor::EffectEditorRecord *Record(fyr_effect_descriptor *item) {
        return editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
    }
    static fyr_effect_descriptor *Child(fyr_effect_descriptor *item, u32 i) {
        return fyr__descriptor_at(&item->children, i);
    }
    // Runs one frame with the library window at a fixed place and size, so that positions read
    // from one frame still hold in the next. The window ends at x = 600, which keeps it clear of
    // the graph source at x = 700.
    void Draw() {
        Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 700));
            editor->DrawEffectLibrary();
            if (graph_source) GraphSource();
        });
    }
    // A stand-in for the graph editor's drag: a button beside the library
    // window that drags `graph_payload` as the graph editor does.
    void GraphSource() {
        ImGui::SetNextWindowPos(ImVec2(700, 100));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("graph source");
        ImGui::Button("graph", ImVec2(150, 40));
        // The item rectangle is that of the last item submitted, so the centre has to be read
        // straight after the button. It is unset until a frame has run with `graph_source` on.
        graph_button = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                              (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
        // True only while the button is being dragged, and EndDragDropSource may be called only in
        // that case.
        if (ImGui::BeginDragDropSource()) {
            // The toolkit copies the payload's bytes, and the type string has to equal the one the
            // library rows accept.
            ImGui::SetDragDropPayload("dragging_graph", &graph_payload, sizeof graph_payload);
            ImGui::EndDragDropSource();
        }
        ImGui::End();
    }
    // The graph editor's selection of one graph of `item`, as its drag
    // carries it.
    void SelectGraphOf(fyr_effect_descriptor *item, i32 type, const char *title) {
        // Starts from an empty selection, so that nothing of the previous case's graph remains in
        // the payload.
        graph_payload = {};
        graph_payload.slots[0].graph_type = type;
        graph_payload.slots[0].graph_id.graph_index = (u32)fyr_editor::ItemGraphIndex(editor.get(), item, type);
        // Transform graphs are kept in a set of their own, so the set index depends on the graph's
        // type as well as on the item.
        graph_payload.slots[0].graph_id.graph_set_index =
            fyr__is_transform_graph_type((u32)type) ? item->transform_graph_set_index : item->graph_set_index;
        graph_payload.slot_count = 1;
        graph_payload.graph_type = type;
        graph_payload.item = item;
        graph_payload.title = title;
    }
    // The item's own graph of this type. Callers have to allow for null, as an item need not have
    // a graph of every type.
    static fyr_graph *GraphOf(fyr_effect_descriptor *item, i32 type, fyr_editor::Editor *e) {
        return fyr_editor::ItemGraphAt(item, type, fyr_editor::ItemGraphIndex(e, item, type));
    }
    void OpenAll() {
        // The requests take effect while the rows are drawn. The second frame then starts with
        // them already handled, so the rectangles and the flat list read afterwards belong to the
        // opened tree.
        for (fyr_effect_descriptor *item : {fire, smoke, props}) Record(item)->row_open_request = 1;
        Draw();
        Draw();
    }
    // Names the entries of the flat list as the last Draw or FlattenLibraryTree left them.
    // Comparing by name is enough because all eight names in the tree differ.
    std::vector<std::string> Rows() {
        std::vector<std::string> names;
        for (u32 i = 0; i < editor->flat_rows.count; ++i) names.push_back(fyr__descriptor_at(&editor->flat_rows, i)->name.data);
        return names;
    }
    // Points over a row: its middle, and the gap just below it where the
    // insertion target after it lies.
    ImVec2 Middle(fyr_effect_descriptor *item) {
        // The rectangle is left, top, right, bottom. The point lies 40 pixels in from the left
        // edge and halfway down the row.
        const f32 *r = Record(item)->row_rect;
        return ImVec2(r[0] + 40.0f, (r[1] + r[3]) * 0.5f);
    }
    ImVec2 Below(fyr_effect_descriptor *item) { return ImVec2(Record(item)->row_rect[0] + 40.0f, Bottom(item) + 2.0f); }
    // The bottom of a row and of the rows open beneath it: the insertion
    // target after a row comes after its open children.
    f32 Bottom(fyr_effect_descriptor *item) {
        const fyr_editor::EffectEditorRecord *record = Record(item);
        // The recursion stops at a closed row, whose children are not laid out, and at emitters.
        // With Fire open, Bottom(fire) goes on to its last child, Sparks, and returns the bottom
        // edge of that row.
        if (!record->row_open || fyr__is_emitter(item) || item->children.count == 0) return record->row_rect[3];
        return Bottom(Child(item, item->children.count - 1));
    }
    // Presses on `from`, drags over a few frames to `to`, holds there and
    // lets go; the drag is over when this returns.
    void DragTo(ImVec2 from, ImVec2 to) {
        ImGuiIO &io = ImGui::GetIO();
        // One frame with the pointer at rest lets the toolkit find the row under it before the
        // button goes down.
        io.MousePos = from;
        Draw();
        io.MouseDown[0] = true;
        Draw();
        // Moves a quarter of the way in each frame: from x = 40 to x = 240 the stops are 90, 140,
        // 190 and 240. The toolkit starts a drag only once the held pointer has moved past a
        // threshold, so a press and release without movement would count as a click.
        for (int step = 1; step <= 4; ++step) {
            io.MousePos = ImVec2(from.x + (to.x - from.x) * step / 4.0f, from.y + (to.y - from.y) * step / 4.0f);
            Draw();
        }
        // The toolkit delivers a payload on release only if the target had already accepted it in
        // the frame before, so the pointer rests on the target for one more frame.
        Draw();
        io.MouseDown[0] = false;
        Draw();
        // Takes the pointer off every row, and the two frames let the finished drag clear before
        // the next one starts.
        io.MousePos = ImVec2(-1.0f, -1.0f);
        Draw();
        Draw();
    }

    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *fire = nullptr, *smoke = nullptr, *props = nullptr, *torch = nullptr, *lamp = nullptr;
    bool graph_source = false;
    fyr_editor::GraphEditorSelection graph_payload = {};
    ImVec2 graph_button;
};

TEST_F(LibraryWindowTest, FilterHidesRowsFromThreeCharacters) {
    OpenAll();
    struct Case {
        const char *filter;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> all = {"Fire", "Core", "Sparks", "Smoke", "Puff", "Props", "Torch", "Lamp"};
    const Case cases[] = {
        {"to", all},                                      // two characters filter nothing
        {"TOR", {"Props", "Torch"}},                      // a folder with a match shows only it
        {"smo", {"Smoke", "Puff"}},                       // emitters of a shown effect stay
        {"ore", {}},                                      // emitters are never matched themselves
        {"xyz", {}},
        {"fi", all},                                      // back to two: every mark cleared
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        snprintf(editor->library_filter, fyr_editor::kFilterSize, "%s", c.filter);
        // The test itself chooses between clearing and filtering by the length of the text: "to"
        // clears the filter, "TOR" applies it. The order of the cases matters, because "fi" must
        // bring back the rows that "xyz" has hidden.
        if (strlen(c.filter) < fyr_editor::kFilterMinLength) editor->ClearLibraryFilter();
        else editor->FilterLibrary();
        Draw();
        Draw();
        EXPECT_EQ(Rows(), c.rows);
    }
}

TEST_F(LibraryWindowTest, FlattenedTreeIsTheDrawnOrder) {
    struct Case {
        const char *what;
        std::vector<fyr_effect_descriptor *> open;
        const char *filter;
    };
    const Case cases[] = {
        {"all closed", {}, ""},
        {"effects open", {fire, smoke}, ""},
        {"everything open", {fire, smoke, props}, ""},
        {"folder open, filtered", {props, fire}, "lam"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a closed tree. The frame after this handles the close requests
        // before any open request is made, so a row does not hold both at once.
        for (fyr_effect_descriptor *item : {fire, smoke, props}) Record(item)->row_close_request = 1;
        Draw();
        for (fyr_effect_descriptor *item : c.open) Record(item)->row_open_request = 1;
        snprintf(editor->library_filter, fyr_editor::kFilterSize, "%s", c.filter);
        if (c.filter[0]) editor->FilterLibrary();
        else editor->ClearLibraryFilter();
        Draw();
        Draw();
        // The drawn names are copied first because FlattenLibraryTree rebuilds the same list; read
        // afterwards, the list would be compared with itself.
        const std::vector<std::string> drawn = Rows();
        editor->FlattenLibraryTree();
        EXPECT_EQ(Rows(), drawn);
        // Without this, two empty lists would also count as agreeing.
        EXPECT_FALSE(drawn.empty());
    }
}

TEST_F(LibraryWindowTest, ClickingRowsSelectsThem) {
    OpenAll();
    ClickWith(Middle(fire), [&] { Draw(); });
    EXPECT_EQ(editor->selected_item, fire);
    EXPECT_EQ(editor->current_effect, fire);
    // The cursor is an index into the flat list: Fire is row 0, and its first emitter, Core, is
    // row 1.
    EXPECT_EQ(editor->row_cursor, 0);
    fyr_effect_descriptor *core = Child(fire, 0);
    ClickWith(Middle(core), [&] { Draw(); });
    EXPECT_EQ(editor->selected_item, core);
    EXPECT_EQ(editor->current_emitter, core);
    EXPECT_EQ(editor->row_cursor, 1);
    // The effect that owns the selected emitter lets the emitter go.
    ClickWith(Middle(fire), [&] { Draw(); });
    EXPECT_EQ(editor->selected_item, fire);
    EXPECT_EQ(editor->current_emitter, nullptr);
    EXPECT_EQ(editor->current_effect, fire);
    // A folder row selects the folder alone.
    ClickWith(Middle(props), [&] { Draw(); });
    EXPECT_EQ(editor->selected_item, props);
    EXPECT_EQ(editor->current_effect, nullptr);
    // Selecting a folder also fills the rename field with the folder's present name.
    EXPECT_STREQ(editor->folder_rename_text.data, "Props");
}

TEST_F(LibraryWindowTest, DropsQueueTheirMoveRequests) {
    OpenAll();
    fyr_effect_descriptor *core = Child(fire, 0), *sparks = Child(fire, 1);
    struct Case {
        const char *what;
        fyr_effect_descriptor *dragged;
        fyr_effect_descriptor *target;
        bool below;  // the insertion target after the row, else the row's middle
        bool queued;
        u32 placement, type;
    };
    // A drop in the gap below a row, when taken, has placement 1, and a drop on a row has 0. Torch
    // may leave its folder for the top level, but Smoke may not enter the folder through the gap
    // below Torch; it gets in by a drop on the folder's row. An emitter can be placed below its
    // sibling, but not below an emitter of another effect.
    const Case cases[] = {
        {"effect below another effect", smoke, fire, true, true, 1, fyr_editor::kMoveItem},
        {"effect on another effect's row", smoke, fire, false, false, 0, 0},
        {"effect on a folder row", smoke, props, false, true, 0, fyr_editor::kMoveIntoFolder},
        {"emitter on another effect", core, smoke, false, true, 0, fyr_editor::kCopyEmitterIntoEffect},
        {"effect from a folder below a top-level effect", torch, fire, true, true, 1, fyr_editor::kMoveItem},
        {"top-level effect below an effect in a folder", smoke, torch, true, false, 0, 0},
        {"effect on an emitter row (taken, changes nothing)", smoke, core, false, true, 0,
         fyr_editor::kCopyEmitterIntoEffect},
        {"emitter below its sibling", sparks, core, true, true, 1, fyr_editor::kMoveItem},
        {"emitter below an emitter of another effect", Child(smoke, 0), core, true, false, 0, 0},
        {"effect below itself", fire, fire, true, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drawing does not carry out the queue, so requests would pile up from case to case. It
        // also means that the tree stays unchanged and every case can aim at the same rows.
        editor->move_queue.count = 0;
        DragTo(Middle(c.dragged), c.below ? Below(c.target) : Middle(c.target));
        // Stops the test on a wrong count, because the first request is read next.
        ASSERT_EQ(editor->move_queue.count, c.queued ? 1u : 0u);
        if (!c.queued) continue;
        const MoveRequest *request = fyr__vector_at<MoveRequest>(&editor->move_queue, 0);
        // A request names its items by path hash instead of by pointer, so the hashes are what is
        // compared.
        EXPECT_EQ(request->source, c.dragged->path_hash);
        EXPECT_EQ(request->destination, c.target->path_hash);
        EXPECT_EQ(request->placement, c.placement);
        EXPECT_EQ(request->type, c.type);
    }
    // Nothing was carried out: the queue runs at the start of a frame.
    EXPECT_EQ(library->effects.count, 3u);
    editor->move_queue.count = 0;
}

TEST_F(LibraryWindowTest, GraphDropsCopyTheGraphOntoAcceptingRows) {
    OpenAll();
    // The frames that follow lay out the button and so set `graph_button`, which DragTo needs as
    // its starting point.
    graph_source = true;
    Draw();
    Draw();
    fyr_effect_descriptor *core = Child(fire, 0), *sparks = Child(fire, 1), *puff = Child(smoke, 0);
    // Both effects need a first revision before any drop, so that an accepted drop adds exactly
    // one history entry.
    for (fyr_effect_descriptor *effect : {fire, smoke})
        if (Record(effect)->history.count == 0) editor->AddInitialRevision(effect);
    struct Case {
        const char *what;
        fyr_effect_descriptor *owner;   // whose graph is dragged
        i32 type;
        fyr_effect_descriptor *current;  // the current emitter; null: the owner is the current effect
        fyr_effect_descriptor *target;
        const char *notice;              // null: not taken
        const char *description;
    };
    const Case cases[] = {
        {"effect graph onto another effect", fire, FYR_GRAPH_GLOBAL_AMOUNT, nullptr, smoke, "Properties Copied",
         "Global Amount graph copied from Fire"},
        {"effect graph onto the current effect", fire, FYR_GRAPH_GLOBAL_AMOUNT, nullptr, fire, nullptr, nullptr},
        {"transform graph onto another effect", fire, FYR_GRAPH_TRANSFORM_ROLL, nullptr, smoke, "Properties Copied",
         "Roll graph copied from Fire"},
        {"effect graph onto an emitter", fire, FYR_GRAPH_GLOBAL_AMOUNT, nullptr, core, nullptr, nullptr},
        {"emitter graph onto a sibling", core, FYR_GRAPH_BASE_WIDTH, core, sparks, "Graph Copied",
         "Base Width graph copied from Core"},
        {"emitter graph onto an emitter of another effect", core, FYR_GRAPH_BASE_WIDTH, core, puff, "Graph Copied",
         "Base Width graph copied from Core"},
        {"emitter graph onto its own row", core, FYR_GRAPH_BASE_WIDTH, core, core, nullptr, nullptr},
        {"emitter graph onto an effect", core, FYR_GRAPH_BASE_WIDTH, core, smoke, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, since whether a row takes a graph depends on what is current:
        // Fire's graph is refused on Fire itself while Fire is the current effect.
        editor->current_effect = fire;
        editor->current_emitter = c.current;
        editor->current_ribbon = nullptr;
        fyr_graph *source = GraphOf(c.owner, c.type, editor.get());
        fyr_graph *target = GraphOf(c.target, c.type, editor.get());
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(target || !c.notice) << "an accepted drop has a graph to copy into";
        // Gives the source exactly three nodes, at 0, 0.25 and 0.5, so that a copy shows as a
        // count of 3 in the target.
        fyr__free_graph_nodes(source);
        for (u32 i = 0; i < 3; ++i) fyr__add_graph_node_at(source, 0.25f * (f32)i, 0.5f, 0, 0, 0, 0, 0);
        // Counted after the source is rebuilt, because source and target are the same graph when
        // an item's graph is dropped on its own row.
        const u32 target_nodes = target ? fyr__get_graph_node_count(target) : 0;
        // History is kept by the root effect, so a drop on Sparks is recorded under Fire and a
        // drop on Puff under Smoke.
        fyr_effect_descriptor *root = fyr__get_root_effect(c.target);
        const u32 entries = Record(root)->history.count;
        const u32 notices = editor->notifications.count;
        const char *title = c.type == FYR_GRAPH_GLOBAL_AMOUNT    ? "Global Amount"
                          : c.type == FYR_GRAPH_TRANSFORM_ROLL ? "Roll"
                                                               : "Base Width";
        SelectGraphOf(c.owner, c.type, title);
        DragTo(graph_button, Middle(c.target));
        if (!c.notice) {
            // The target is null where the item has no graph of this type; the history and the
            // notifications then show that nothing was taken.
            if (target) EXPECT_EQ(fyr__get_graph_node_count(target), target_nodes);
            EXPECT_EQ(Record(root)->history.count, entries);
            EXPECT_EQ(editor->notifications.count, notices);
            continue;
        }
        EXPECT_EQ(fyr__get_graph_node_count(target), 3u);
        // The old count is the index of the new entry, so the entry must exist before it is read.
        // The notification below is handled in the same way.
        ASSERT_EQ(Record(root)->history.count, entries + 1);
        const fyr_editor::HistoryEntry *entry =
            fyr__vector_at<fyr_editor::HistoryEntry>(&Record(root)->history, entries);
        EXPECT_NE(std::string(entry->description.data).find(c.description), std::string::npos)
            << entry->description.data;
        ASSERT_EQ(editor->notifications.count, notices + 1);
        const auto *notice = fyr__vector_at<fyr_editor::Notification>(&editor->notifications, notices);
        EXPECT_STREQ(notice->title.data, c.notice);
        EXPECT_TRUE(library->modified);
    }
    editor->current_effect = editor->current_emitter = nullptr;
}

TEST_F(LibraryWindowTest, EachFrameStartsTheWidgetIdCountersAtZero) {
    // Starts from a value that none of the expected results has, so a counter that is not reset
    // shows up: two rows counted on from 7 would give 9.
    editor->library_row_counter = editor->property_id_counter = editor->gradient_id_counter = 7;
    Draw();
    // Fire and Smoke: the folder is closed.
    EXPECT_EQ(editor->library_row_counter, 2);
    EXPECT_EQ(editor->property_id_counter, 0);
    EXPECT_EQ(editor->gradient_id_counter, 0);
}

// The shape thumbnail at the start of an emitter row is drawn over the
// row's frame, so that the highlight of the selected row does not hide it.
TEST_F(LibraryWindowTest, ASelectedEmitterRowShowsItsThumbnailOverItsHighlight) {
    // The region lives on this test's stack, and the shape record holds its address. The record is
    // therefore removed at the end, before the region goes out of scope.
    vorn_atlas_region region;
    vorn_NewAtlasRegion(&region);
    region.width = region.height = 16;
    fyr_editor::ShapeRecord shape = {};
    shape.region = &region;
    shape.frame_count = 1;
    constexpr u64 kShapeKey = 0x5EED5EEDull;
    fyr__storage_map_insert<fyr_editor::ShapeRecord>(&editor->shape_records, kShapeKey, shape);
    fyr_effect_descriptor *core = Child(fire, 0);
    // Ties Core to the shape record: the emitter's image hash is the key under which the shape was
    // stored.
    fyr__get_emitter_properties(core)->image_hash = kShapeKey;
    OpenAll();
    editor->selected_item = core;
    Draw();
    const ImGuiWindow *window = nullptr;
    // The window is found by the part of its name from "###" on, which is what its identity is
    // made from, whatever title is displayed before it. The last match is kept.
    for (const ImGuiWindow *w : GImGui->Windows)
        if (std::string(w->Name).find("###effect_library_tab") != std::string::npos) window = w;
    ASSERT_NE(window, nullptr);
    const f32 *row = Record(core)->row_rect;
    const ImRect row_rect(row[0], row[1], row[2], row[3]);
    // The draw command of the image, and the last command that fills the
    // row with the selected row's colour.
    const ImDrawList *list = window->DrawList;
    const ImU32 highlight = ImGui::GetColorU32(ImGuiCol_Header);
    int image_command = -1, highlight_command = -1;
    // Commands in a draw list are drawn in order, so the one with the higher index covers the
    // other. Both indices start at -1, which means not found.
    for (int c = 0; c < list->CmdBuffer.Size; ++c) {
        const ImDrawCmd &command = list->CmdBuffer[c];
        // The region's address serves as the texture id, which singles out the thumbnail among the
        // window's images.
        if (command.TextureId == (ImTextureID)&region) image_command = c;
        for (unsigned int i = 0; i < command.ElemCount; ++i) {
            // Indices are relative to the command's own vertex offset, so both offsets have to be
            // added to reach the right vertex.
            const ImDrawVert &vertex = list->VtxBuffer[list->IdxBuffer[command.IdxOffset + i] + command.VtxOffset];
            // The shift by one pixel still counts a top-left corner that lies up to a pixel
            // outside the row's rectangle.
            if (vertex.col == highlight && row_rect.Contains(vertex.pos + ImVec2(1, 1))) highlight_command = c;
        }
    }
    // Both must be found before they are compared or used as an index.
    ASSERT_GE(highlight_command, 0);
    ASSERT_GE(image_command, 0);
    EXPECT_GT(image_command, highlight_command);
    // The thumbnail sits in the row, in the room the name leaves for it.
    const ImDrawCmd &image = list->CmdBuffer[image_command];
    const ImDrawVert &corner = list->VtxBuffer[list->IdxBuffer[image.IdxOffset] + image.VtxOffset];
    EXPECT_TRUE(row_rect.Contains(corner.pos));
    fyr__get_emitter_properties(core)->image_hash = 0;
    fyr__storage_map_clear(&editor->shape_records);
}

TEST_F(LibraryWindowTest, TheImportWindowIsTheImportLibrary) {
    fyr_effect_library *imported = fyr_CreateLibrary();
    fyr__add_effect(imported, "Spark");
    fyr__rebuild_library_index(imported);
    // The import library is a second library, separate from the fixture's, and is drawn by its own
    // call instead of through Draw.
    editor->import_library = imported;
    editor->import_library_loaded = 1;
    Frame([&] { editor->DrawImportLibrary(); });
    const ImGuiWindow *window = ImGui::FindWindowByName("Import Library");
    ASSERT_NE(window, nullptr);
    // A window can be found by name after it has stopped being drawn; Active shows that it was
    // submitted in this frame.
    EXPECT_TRUE(window->Active);
    // The editor lets go of the library before it is freed, so that nothing that runs later,
    // teardown included, reaches it through this pointer.
    editor->import_library = nullptr;
    editor->import_library_loaded = 0;
    fyr_FreeLibrary(imported);
}

}  // namespace
}  // namespace fyr_editor_test
