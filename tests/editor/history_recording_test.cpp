// Recording edits into the undo history: the drag boxes and the checkbox that
// record themselves (driven with simulated mouse input on a headless toolkit
// context), queued graph changes, colour gradients, collected changes and
// moves.
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/history/history.h"
#include "editor/history/pending_changes.h"
#include "support/headless_toolkit.h"
#include "support/recording_fixture.h"

namespace {

using fyr_editor::HistoryEntry;
using fyr_editor::PendingChange;
using fyr_editor_test::Str256;

// Lines of a change text.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// --- The widgets, on a toolkit context without a window --------------------

class WidgetTest : public fyr_editor_test::RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        context = fyr_editor_test::CreateHeadlessToolkit();
        // Lay the widget out and let the host window take the hover.
        Frame();
        Frame();
    }
    void TearDown() override {
        ImGui::DestroyContext(context);
        RecordingTest::TearDown();
    }

    // One frame drawing `widget` in a host window; keeps its centre and what
    // it returned.
    void Frame() {
        fyr_editor_test::BeginHostFrame();
        returned = widget ? widget() : false;
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        centre = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
        fyr_editor_test::EndHostFrame();
    }
    // The mouse at (x, y) from the widget's centre, the left button as given,
    // for one frame.
    void Mouse(f32 dx, bool down) {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = ImVec2(centre.x + dx, centre.y);
        io.MouseDown[0] = down;
        Frame();
    }
    // Press at the centre, move by each offset in turn, release at the last
    // one; true when the widget returned true in the release frame.
    bool Drag(std::initializer_list<f32> offsets) {
        const ImVec2 start = centre;
        Mouse(0.0f, false);
        Mouse(0.0f, true);
        f32 last = 0.0f;
        for (f32 dx : offsets) {
            ImGui::GetIO().MousePos = ImVec2(start.x + dx, start.y);
            Frame();
            last = dx;
        }
        ImGui::GetIO().MousePos = ImVec2(start.x + last, start.y);
        ImGui::GetIO().MouseDown[0] = false;
        Frame();
        const bool recorded = returned;
        // Far from the next press in time, so it is no double click.
        for (int i = 0; i < 30; ++i) Mouse(last, false);
        return recorded;
    }

    ImGuiContext *context = nullptr;
    std::function<bool()> widget;
    bool returned = false;
    ImVec2 centre;
};

TEST_F(WidgetTest, ADragReleasedAtItsStartValueRecordsNothing) {
    const fyr_str256 key = Str256("loop_length"), no_label = Str256("");
    effect->loop_length = 10.0f;
    widget = [&] {
        return editor->HistoryDragFloat(effect, &key, "##loop", &effect->loop_length, 0.5f, 0.0f, 100000.0f, "%.3f",
                                        0, &no_label);
    };
    Frame();

    EXPECT_FALSE(Drag({20.0f, 0.0f}));
    EXPECT_EQ(effect->loop_length, 10.0f);
    EXPECT_EQ(History()->count, 1u);
    // The commit itself happened.
    EXPECT_EQ(library->modified, 1);

    EXPECT_TRUE(Drag({20.0f}));
    EXPECT_EQ(effect->loop_length, 20.0f);
    ASSERT_EQ(History()->count, 2u);
    EXPECT_STREQ(Entry(1)->description.data, "Effect 0 (effect): loop_length changed to 20.000000.###");
    EXPECT_EQ(Text(Entry(1)->change_text), "loop_length=20.000000\n");
    EXPECT_EQ(Entry(1)->kind, fyr_editor::kHistoryValues);
    EXPECT_EQ(Entry(1)->graph_index, -1);
}

TEST_F(WidgetTest, AnUnsignedDragRecordsLikeTheFloatOne) {
    const fyr_str256 key = Str256("sort_passes"), label = Str256("Sort passes");
    effect->sort_passes = 1;
    widget = [&] {
        return editor->HistoryDragUInt(effect, &key, "##passes", &effect->sort_passes, 0.25f, 0, 5, 0, &label);
    };
    Frame();
    EXPECT_FALSE(Drag({12.0f, 0.0f}));
    EXPECT_EQ(effect->sort_passes, 1u);
    EXPECT_EQ(History()->count, 1u);
    EXPECT_TRUE(Drag({12.0f}));
    EXPECT_EQ(effect->sort_passes, 4u);
    ASSERT_EQ(History()->count, 2u);
    EXPECT_STREQ(Entry(1)->description.data, "Effect 0 (effect): Sort passes changed to 4.###");
}

TEST_F(WidgetTest, ACheckboxClickRecordsTheToggle) {
    const fyr_str256 key = Str256("draw_order_by_age"), no_label = Str256("");
    effect->effect_flags &= ~FYR_EFFECT_DRAW_ORDER_BY_AGE;
    widget = [&] {
        return editor->HistoryCheckboxFlags(effect, &key, "##order", &effect->effect_flags,
                                            FYR_EFFECT_DRAW_ORDER_BY_AGE, 0, &no_label);
    };
    Frame();
    Mouse(0.0f, false);
    Mouse(0.0f, true);
    EXPECT_FALSE(returned);
    Mouse(0.0f, false);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_AGE);
    ASSERT_EQ(History()->count, 2u);
    EXPECT_STREQ(Entry(1)->description.data, "Effect 0 (effect): draw_order_by_age toggled on.###");
    EXPECT_EQ(library->modified, 1);
    Mouse(0.0f, false);
    EXPECT_FALSE(returned);
    EXPECT_EQ(History()->count, 2u);
}

// --- Recording without widgets ----------------------------------------------

using RecordTest = fyr_editor_test::RecordingTest;

TEST_F(RecordTest, TheUniformSizeToggleOnTheWidthGraphIsAPropertyEntry) {
    emitter->property_flags |= FYR_PROPERTY_BASE_UNIFORM_SIZE;
    fyr_vector queue = {};
    fyr_editor::QueuePendingChange(&queue, 104, FYR_GRAPH_BASE_WIDTH, nullptr, true, false);
    ASSERT_EQ(queue.count, 1u);
    editor->RecordPendingChange(emitter, fyr__vector_at<PendingChange>(&queue, 0));
    fyr__vector_free(&queue);

    ASSERT_EQ(History()->count, 2u);
    const HistoryEntry *entry = Entry(1);
    EXPECT_EQ(entry->kind, fyr_editor::kHistoryValues);
    EXPECT_EQ(entry->graph_index, -1);
    EXPECT_EQ(Text(entry->change_text), "base_uniform_size=16\n");
    EXPECT_STREQ(entry->description.data, "Emitter 0 (particle emitter): uniform size toggled on.###");
    EXPECT_TRUE(Record(emitter)->insights_stale);
}

TEST_F(RecordTest, AColourGradientEntryHoldsTheThreeColourGraphs) {
    fyr_test::set_raw_nodes(Colour(emitter, 0), {{0.0f, 1.0f}, {0.5f, 0.5f}});
    fyr_test::set_raw_nodes(Colour(emitter, 1), {{0.0f, 0.25f}, {1.0f, 0.75f}});
    fyr_test::set_raw_nodes(Colour(emitter, 2), {{0.0f, 0.125f}});
    Record(emitter)->insights_stale = 0;
    editor->RecordColorGradientChange(emitter, "Gradient.", true);

    ASSERT_EQ(History()->count, 2u);
    const HistoryEntry *entry = Entry(1);
    EXPECT_EQ(entry->kind, fyr_editor::kHistoryGraphs);
    EXPECT_EQ(entry->graph_type, FYR_GRAPH_OVERTIME_RED);
    EXPECT_EQ(entry->graph_index, 33);
    EXPECT_EQ(entry->colours_changed, 1);
    fyr_stream expected = {};
    for (u32 c = 0; c < 3; ++c) fyr__write_graph_nodes_text(&expected, Colour(emitter, c), true);
    EXPECT_EQ(Text(entry->change_text), Text(expected));
    fyr__stream_free(&expected);
    const std::vector<std::string> lines = Lines(Text(entry->change_text));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("overtime_red,", 0), 0u);
    EXPECT_EQ(lines[2].rfind("overtime_green,", 0), 0u);
    EXPECT_EQ(lines[4].rfind("overtime_blue,", 0), 0u);
    EXPECT_TRUE(Record(emitter)->insights_stale);
}

TEST_F(RecordTest, ACollectedChangeAppendsOnlyWhatWasCollected) {
    // Nothing collected: nothing appended, nothing left open.
    editor->BeginCollectedChange(emitter);
    EXPECT_EQ(editor->collecting_change, 1);
    editor->FinishCollectedChange(emitter, "Dropped %s", "nothing");
    EXPECT_EQ(editor->collecting_change, 0);
    EXPECT_EQ(History()->count, 1u);
    EXPECT_EQ(editor->collected_entry.change_text.data, nullptr);

    // Outside a collected change, collecting does nothing.
    const fyr_str256 key = Str256("image_hash");
    editor->CollectValueChange(emitter, &key);
    editor->CollectPathChange();
    EXPECT_EQ(editor->collected_path_changed, 0);

    // A path and a value: one entry with both.
    fyr_emitter_path *path = fyr__get_emitter_path(emitter);
    fyr__vector_at<fyr_path_node>(&path->nodes, 1)->y = 7.0f;
    editor->BeginCollectedChange(emitter);
    editor->CollectValueChange(emitter, &key);
    editor->CollectPathChange();
    editor->FinishCollectedChange(emitter, "Dropped %s", "a path");
    ASSERT_EQ(History()->count, 2u);
    const HistoryEntry *entry = Entry(1);
    EXPECT_EQ(entry->kind, fyr_editor::kHistoryCollected);
    EXPECT_EQ(entry->image_changed, 1);
    EXPECT_EQ(Text(entry->change_text), "image_hash=0\n");
    ASSERT_EQ(entry->path_nodes.count, path->nodes.count);
    EXPECT_EQ(fyr__vector_at<fyr_path_node>(&entry->path_nodes, 1)->y, 7.0f);
    EXPECT_NE(entry->path_nodes.data, path->nodes.data);
    EXPECT_EQ(editor->collected_path_changed, 0);
    // The history owns the buffers; the open entry holds none.
    EXPECT_EQ(editor->collected_entry.change_text.data, nullptr);
    EXPECT_EQ(fyr__get_animation_settings(effect)->animation_flags & FYR_ANIMATION_REFRESH, FYR_ANIMATION_REFRESH);
}

TEST_F(RecordTest, AMoveRecordedTwiceInTheSamePlaceKeepsOneOrder) {
    fyr__move_child_down(emitter);
    HistoryEntry *first = editor->RecordItemMoved(emitter);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(History()->count, 2u);
    ASSERT_EQ(first->item_order.count, 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(fyr__descriptor_at(&first->item_order, i), Child(effect, i));
    EXPECT_EQ(fyr__descriptor_at(&first->item_order, 1), emitter);

    // Same place: the current entry comes back with the same order, and the
    // order it held before is freed, not leaked.
    fyr_global_store *store = fyr__get_global_store();
    const u32 used = fyr__pool_census(fyr__store_pool_region(store, 0)).used_blocks;
    HistoryEntry *second = editor->RecordItemMoved(emitter);
    EXPECT_EQ(second, first);
    EXPECT_EQ(History()->count, 2u);
    EXPECT_EQ(fyr__pool_census(fyr__store_pool_region(store, 0)).used_blocks, used);
    ASSERT_EQ(second->item_order.count, 3u);
    EXPECT_EQ(fyr__descriptor_at(&second->item_order, 1), emitter);
}

TEST_F(RecordTest, AnUnchangedPathNeverOverwritesAnotherEntry) {
    // The current entry is a move; recording an unchanged path must leave it
    // without path nodes.
    fyr__move_child_down(emitter);
    HistoryEntry *move = editor->RecordItemMoved(emitter);
    HistoryEntry *path_entry = editor->RecordPathChange(emitter, fyr__get_emitter_path(emitter));
    EXPECT_EQ(path_entry, move);
    EXPECT_EQ(move->path_nodes.count, 0u);

    // A changed path is appended with its nodes, and recording it again
    // keeps one copy.
    fyr_emitter_path *path = fyr__get_emitter_path(emitter);
    fyr__vector_at<fyr_path_node>(&path->nodes, 2)->z = 3.0f;
    HistoryEntry *stored = editor->RecordPathChange(emitter, path);
    ASSERT_EQ(History()->count, 3u);
    EXPECT_EQ(stored->kind, fyr_editor::kHistoryPath);
    ASSERT_EQ(stored->path_nodes.count, path->nodes.count);
    EXPECT_EQ(fyr__vector_at<fyr_path_node>(&stored->path_nodes, 2)->z, 3.0f);
    EXPECT_EQ(editor->RecordPathChange(emitter, path), stored);
    EXPECT_EQ(stored->path_nodes.count, path->nodes.count);
}

}  // namespace
