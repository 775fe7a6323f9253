// The descriptions the history tab shows for its entries: every format, by
// the operation that records it, and every queued graph change code, as exact
// strings with their id suffix.
#include <functional>
#include <string>

#include "editor/history/descriptions.h"
#include "editor/history/history.h"
#include "support/recording_fixture.h"

namespace {

using fyr_editor::HistoryEntry;
using fyr_editor::PendingChange;
using fyr_editor_test::Str256;
using fyr_editor_test::Str32;

// Checks the exact description strings by running operations and comparing their text. Some
// helpers record through the editor and read the text of the resulting entry, while others hand a
// made-up change straight to a formatter and read a local buffer. One test walks a table of
// operation and expected text, and a second one fills the buffer past its end. The table rows
// share a single fixture and run in table order, so a value or flag set by one row is still there
// for the rows after it.
class DescriptionTest : public fyr_editor_test::RecordingTest {
protected:
    // Changes the effect's state, so that the entry recorded next is appended
    // even where the recorded property itself keeps its value.
    void Touch() { effect->delay_spawning += 1.0f; }

    // Returns the text of the entry that recording gives back, or "(none)" for a null entry, so
    // that a missing entry shows up as a string mismatch and not a crash. An empty label makes the
    // text fall back to the key, and an empty value label makes it print the value itself.
    std::string Property(fyr_effect_descriptor *item, const char *key, const char *label = "",
                         const char *value_label = "") {
        // Several rows record a property they have not changed, such as loop_length staying at 2.5
        // under a new label, so the state has to differ in some other way first.
        Touch();
        const fyr_str256 k = Str256(key), l = Str256(label);
        const fyr_str32 v = Str32(value_label);
        HistoryEntry *entry = editor->RecordPropertyChange(item, &k, &l, &v);
        return entry ? entry->description.data : "(none)";
    }
    // Works on the base amount graph only. The text is read from the current entry after the call,
    // so a setting that was not appended would show the previous row's text.
    std::string GraphSetting(const char *key, const char *label, const char *value_label) {
        Touch();
        const fyr_str256 k = Str256(key), l = Str256(label);
        const fyr_str32 v = Str32(value_label);
        editor->RecordGraphSettingChange(emitter, Amount(), &k, &l, &v);
        return CurrentEntry()->description.data;
    }
    // Only formats the change and records nothing, which is why it needs no Touch() and leaves the
    // history as it was. For code 101 the default flags of 1 give "toggled on", while
    // FYR_GRAPH_NODE_CURVE_HANDLES gives "toggled off".
    std::string NodeChange(i32 code, u32 graph_type = FYR_GRAPH_BASE_AMOUNT, bool angle = false, u32 flags = 1) {
        PendingChange change = {};
        change.graph_type = (i32)graph_type;
        change.change_code = code;
        // The six coordinates all differ, so a text that picked the wrong pair would fail: code 74
        // prints 0.5 and 0.25, code 78 prints 0.125 and 0.375, code 79 prints 0.75 and 0.625. They
        // are exact binary fractions and print without rounding noise.
        change.node = fyr__make_graph_node(0.5f, 0.25f, flags, 0.125f, 0.375f, 0.75f, 0.625f);
        // Half pi in radians, which the text must show as 90.000000 degrees. Only the vertical
        // coordinates are replaced; the horizontal ones stay, so code 74 still begins with
        // 0.500000.
        if (angle) change.node.value = change.node.left_y = change.node.right_y = 1.5707964f;
        change.angle = angle ? 1 : 0;
        fyr_str512 out;
        editor->DescribeGraphNodeChange(emitter, &change, &out);
        return out.data;
    }
    fyr_graph *Amount() { return fyr_test::graph_of(emitter, FYR_GRAPH_BASE_AMOUNT); }
};

TEST_F(DescriptionTest, EveryFormatAndChangeCode) {
    // Taken by position before the table runs. The "move" row later changes the order of the
    // children, but this pointer stays with Emitter 1.
    fyr_effect_descriptor *hidden_host = Child(effect, 1);
    const std::string emitter_prefix = "Emitter 0 (particle emitter): ";
    const std::string &p = emitter_prefix;
    // The change code is captured by value because the returned function runs after this call has
    // ended, when a reference to the parameter would dangle.
    auto code = [&](i32 change_code) { return [&, change_code] { return NodeChange(change_code); }; };
    // The operation is stored as a function, so building the table changes nothing; the edits
    // happen when the loop below reaches the row.
    struct Row {
        const char *what;
        std::function<std::string()> run;
        std::string expected;
    };
    const Row rows[] = {
        // One property, by the key's value kind.
        {"number", [&] { effect->loop_length = 2.5f; return Property(effect, "loop_length"); },
         "Effect 0 (effect): loop_length changed to 2.500000.###"},
        {"initial revision", [&] { return std::string(Entry(0)->description.data); },
         "Effect 0: Initial revision.###"},
        {"number with label", [&] { return Property(effect, "loop_length", "Loop length"); },
         "Effect 0 (effect): Loop length changed to 2.500000.###"},
        {"number with value label", [&] { return Property(effect, "loop_length", "", "long"); },
         "Effect 0 (effect): loop_length changed to long.###"},
        {"enumeration",
         [&] {
             // The expected text holds the number of the enumerator, 6, and not its name.
             fyr__get_emitter_properties(emitter)->emission_type = EmissionType_Path;
             return Property(emitter, "emission_type");
         },
         emitter_prefix + "emission_type changed to 6.###"},
        {"hash", [&] { return Property(emitter, "image_hash"); }, emitter_prefix + "image_hash changed to 0.###"},
        {"ribbon emitter", [&] { ribbon->loop_length = 1.5f; return Property(ribbon, "loop_length"); },
         "Ribbon (ribbon emitter): loop_length changed to 1.500000.###"},
        {"flag on",
         [&] {
             effect->effect_flags |= FYR_EFFECT_DRAW_ORDER_BY_AGE;
             return Property(effect, "draw_order_by_age");
         },
         "Effect 0 (effect): draw_order_by_age toggled on.###"},
        {"flag off",
         [&] {
             effect->effect_flags &= ~FYR_EFFECT_DRAW_ORDER_BY_AGE;
             return Property(effect, "draw_order_by_age", "order by age");
         },
         "Effect 0 (effect): order by age toggled off.###"},
        {"flag 0 with value label", [&] { return Property(hidden_host, "hidden", "imported", "emitter"); },
         "Emitter 1 (particle emitter): imported emitter.###"},
        {"flag 1 with value label",
         [&] {
             // With a value label the text is label plus value label, without "toggled". Set and
             // clear then differ only in the full stop: "imported emitter###" against "imported
             // emitter.###".
             hidden_host->option_flags |= FYR_OPTION_HIDDEN;
             const std::string text = Property(hidden_host, "hidden", "imported", "emitter");
             // Cleared again so that the host is not left hidden for the rows that follow.
             hidden_host->option_flags &= ~FYR_OPTION_HIDDEN;
             return text;
         },
         "Emitter 1 (particle emitter): imported emitter###"},
        {"kind without text", [&] { return Property(effect, "no_such_key", "label"); }, "Effect 0 (effect): ###"},
        {"folder: no prefix",
         [&] {
             // A folder gets no "name (kind): " prefix. The formatter is called directly with the
             // value already given as text, "2".
             fyr_effect_descriptor *folder = fyr__add_folder(library, "Folder");
             fyr_str512 out;
             fyr_editor::DescribePropertyChange(&out, folder, "loop_length", "", "", "2");
             return std::string(out.data);
         },
         "loop_length changed to 2.###"},
        // Several values, several graphs.
        {"several values",
         [&] {
             HistoryEntry entry;
             editor->BeginValueHistoryEntry(&entry, emitter);
             // The recorded value and the text are independent: loop_length becomes 7, while the
             // description comes from the format and its arguments, giving 2.0 x 3.0.
             emitter->loop_length = 7.0f;
             const fyr_str256 key = Str256("loop_length");
             editor->AddValueToHistoryEntry(emitter, &entry, &key);
             return std::string(
                 editor->CommitValueHistoryEntry(emitter, &entry, "Size", "%.1f x %.1f", 2.0, 3.0)->description.data);
         },
         emitter_prefix + "Size changed to 2.0 x 3.0.###"},
        {"several graphs",
         [&] {
             HistoryEntry entry;
             editor->BeginGraphHistoryEntry(&entry, emitter);
             fyr_test::set_raw_nodes(Amount(), {{0.0f, 3.0f}, {1.0f, 4.0f}});
             editor->AddGraphToHistoryEntry(&entry, Amount());
             // This text is taken as it stands, with no full stop added, and it ends in two marks
             // where most rows have three.
             editor->CommitHistoryEntryText(&entry, "preset applied");
             return std::string(CurrentEntry()->description.data);
         },
         emitter_prefix + "preset applied##"},
        // Graph settings, by the setting's value kind.
        {"graph setting number",
         [&] {
             Amount()->oscillator_frequency = 2.0f;
             return GraphSetting("oscillator_frequency", "", "");
         },
         emitter_prefix + "base_amount: oscillator_frequency changed to 2.000000.###"},
        {"graph setting enumeration",
         [&] {
             Amount()->oscillator_type = 3;
             return GraphSetting("oscillator_type", "wave", "");
         },
         emitter_prefix + "base_amount: wave changed to 3.###"},
        {"graph setting flag on",
         [&] {
             // The bit stays set after this row. The later row "graph setting flag on with value
             // label" does not set it and relies on it.
             Amount()->flags |= FYR_GRAPH_ENABLE_OSCILLATOR;
             return GraphSetting("enable_oscillator", "oscillator", "");
         },
         emitter_prefix + "base_amount: oscillator toggled on.###"},
        {"graph setting flag off",
         [&] {
             Amount()->flags &= ~FYR_GRAPH_USE_BEZIER_SAMPLING;
             return GraphSetting("use_bezier_sampling", "", "");
         },
         emitter_prefix + "base_amount: use_bezier_sampling toggled off.###"},
        {"graph setting flag on with value label",
         [&] { return GraphSetting("enable_oscillator", "oscillator", "on"); },
         emitter_prefix + "base_amount: oscillator on###"},
        {"graph setting flag off with value label",
         [&] {
             Amount()->flags &= ~FYR_GRAPH_ENABLE_OSCILLATOR;
             return GraphSetting("enable_oscillator", "oscillator", "off");
         },
         emitter_prefix + "base_amount: oscillator off.###"},
        {"graph setting without text",
         [&] {
             // For an unknown key even the graph name is left out; only the item prefix and the
             // suffix remain.
             fyr_str512 out;
             fyr_editor::DescribeGraphSettingChange(&out, emitter, "base_amount", "no_such_key", "", "", "1");
             return std::string(out.data);
         },
         emitter_prefix + "###"},
        // Colour gradient, path, move, hue, collected change.
        {"colour gradient",
         [&] {
             fyr_test::set_raw_nodes(Colour(emitter, 0), {{0.0f, 0.5f}});
             // The given text is the whole description: no emitter prefix is put in front, and the
             // full stop is the caller's own.
             editor->RecordColorGradientChange(emitter, "Colour gradient edited.", true);
             return std::string(CurrentEntry()->description.data);
         },
         "Colour gradient edited.###"},
        {"path",
         [&] {
             fyr_emitter_path *path = fyr__get_emitter_path(emitter);
             fyr__vector_at<fyr_path_node>(&path->nodes, 0)->x = 5.0f;
             return std::string(editor->RecordPathChange(emitter, path)->description.data);
         },
         emitter_prefix + "Recorded all path changes.##"},
        {"move",
         [&] {
             // The item is really moved before recording. The prefix here is the bare name,
             // without the kind in brackets.
             fyr__move_child_down(emitter);
             return std::string(editor->RecordItemMoved(emitter)->description.data);
         },
         "Emitter 0: was moved.###"},
        {"hue",
         [&] {
             Touch();
             // 30.25 is exact in binary, so one decimal is a tie, and it rounds to the even digit:
             // 30.2, not 30.3.
             return std::string(editor->RecordHueChange(effect, 30.25f, 1.0f)->description.data);
         },
         "Effect 0 (effect): hue adjusted to 30.2.###"},
        {"collected change",
         [&] {
             // Collecting has an effect only between begin and finish, so the value must be
             // collected inside this pair. The count fills the format literally, hence "1 values".
             editor->BeginCollectedChange(emitter);
             emitter->loop_length = 9.0f;
             const fyr_str256 key = Str256("loop_length");
             editor->CollectValueChange(emitter, &key);
             editor->FinishCollectedChange(emitter, "Pasted %d values", 1);
             return std::string(CurrentEntry()->description.data);
         },
         emitter_prefix + "Pasted 1 values.###"},
        // A queued graph change, recorded; then every change code's text.
        {"queued change recorded",
         [&] {
             // Goes through real recording with code 103, and must give the same text as the "103"
             // row, which only formats.
             fyr_test::set_raw_nodes(Amount(), {{0.0f, 5.0f}});
             PendingChange change = {};
             change.graph_type = FYR_GRAPH_BASE_AMOUNT;
             change.change_code = 103;
             editor->RecordPendingChange(emitter, &change);
             return std::string(CurrentEntry()->description.data);
         },
         emitter_prefix + "base_amount graph was reset###"},
        {"74", code(74), p + "base_amount graph node changed to 0.500000, 0.250000.###"},
        {"75", code(75), p + "base_amount node frames were scaled to loop length.###"},
        {"76", code(76), p + "Added node to base_amount graph at 0.500000, 0.250000.###"},
        {"77", code(77), p + "base_amount graph node was matched to start node.###"},
        {"78", code(78), p + "base_amount graph left curve changed to 0.125000, 0.375000.###"},
        {"79", code(79), p + "base_amount graph right curve changed to 0.750000, 0.625000.###"},
        {"99", code(99), p + "node on base_amount graph was deleted.###"},
        {"100", code(100), p + "nodes on base_amount graph were deleted.###"},
        {"101 on", [&] { return NodeChange(101); }, emitter_prefix + "base_amount graph node curve was toggled on.###"},
        {"101 off", [&] { return NodeChange(101, FYR_GRAPH_BASE_AMOUNT, false, FYR_GRAPH_NODE_CURVE_HANDLES); },
         emitter_prefix + "base_amount graph node curve was toggled off.###"},
        {"103", code(103), p + "base_amount graph was reset###"},
        {"108", code(108), p + "base_amount preset graph linear ascending was applied.###"},
        {"109", code(109), p + "base_amount preset graph linear descending was applied.###"},
        {"110", code(110), p + "base_amount preset graph circle ascending was applied.###"},
        {"111", code(111), p + "base_amount preset graph circle descending was applied.###"},
        {"112", code(112), p + "base_amount preset graph exponential ascending was applied.###"},
        {"113", code(113), p + "base_amount preset graph exponential descending was applied.###"},
        {"114", code(114), p + "base_amount preset graph bell curve was applied.###"},
        {"115", code(115), p + "base_amount preset graph bell curve inverse was applied.###"},
        {"116", code(116), p + "base_amount preset graph s curve ascending was applied.###"},
        {"117", code(117), p + "base_amount preset graph s curve descending was applied.###"},
        {"118", code(118), p + "base_amount preset graph rise and fall was applied.###"},
        {"119", code(119), p + "base_amount preset graph fall and rise was applied.###"},
        {"122", code(122), p + "pasted nodes on base_amount graph.###"},
        {"angle value", [&] { return NodeChange(74, FYR_GRAPH_TRANSFORM_ROLL, true); },
         emitter_prefix + "transform_roll graph node changed to 0.500000, 90.000000.###"},
        {"angle handles", [&] { return NodeChange(79, FYR_GRAPH_TRANSFORM_ROLL, true); },
         emitter_prefix + "transform_roll graph right curve changed to 0.750000, 90.000000.###"},
        {"104 off the width graphs", [&] { return NodeChange(104); }, emitter_prefix + "###"},
        {"unknown code", [&] { return NodeChange(500); }, emitter_prefix + "###"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A mismatch is reported without stopping the loop, so the remaining rows still run, with
        // the state they depend on.
        EXPECT_EQ(row.run(), row.expected);
    }
}

TEST_F(DescriptionTest, ALongLabelIsCutBeforeTheIdSuffix) {
    // Used as both label and value label, this overflows the buffer: 19 characters of prefix, 255
    // of label, 12 for " changed to " and 255 again make 541.
    const std::string label(255, 'x');
    fyr_str512 out;
    fyr_editor::DescribePropertyChange(&out, effect, "loop_length", label.c_str(), label.c_str(), "");
    const std::string text = out.data;
    // The buffer is filled completely: 512 characters less the terminator. With three kept for the
    // suffix, 508 remain for the text, so the second label is cut to 222.
    EXPECT_EQ(text.size(), 511u);
    // The prefix and the first label, 274 characters together, come through whole; the cut falls
    // in the value label.
    EXPECT_EQ(text.substr(0, 19 + 255), "Effect 0 (effect): " + label);
    EXPECT_EQ(text.substr(text.size() - 3), "###");
}

}  // namespace
