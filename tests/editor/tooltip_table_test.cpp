// The tooltip text table: every slot but the three reserved ones has a text,
// the texts that other parts of the editor rely on word for word sit in their
// slots, and building the table again, over any earlier contents, gives the
// same table.
#include <set>
#include <string>
#include <vector>

#include "support/editor_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::kTooltipSlotCount;

const std::set<u32> kEmptySlots = {189, 206, 325};

// Texts that are shown word for word and matched by slot.
struct QuotedText {
    u32 slot;
    const char *text;
};
const QuotedText kQuotedTexts[] = {
    {0, "Global multipliers apply to all emitters within an effect and multiply each corresponding Base + Variation "
        "attribute."},
    {44, "The base values of particle attributes. Final value will be calculated with (Base + Variation) * "
         "Overtime."},
    {48, "The number of particles that will spawn in one go (because single/one shot property is selected). \n\n"
         "(Single/One Shot is currently selected on the property tab so this graph is disabled.)"},
    {79, "Overtime attributes scale how much the base and variation attribute are applied over the lifetime of the "
         "particle."},
    {357, "Create a new effect library, unsaved changes in the currently opened library will be lost."},
    {376, "Restart and re-simulate the effect up to the current preview time whenever you edit a prop"
          "erty, so you see the effect as though it had always had the new value rather than only the change from now on. Useful for tuning the middle or end of an effect without waiting for it to loop around. Adds a toolbar with playback controls, a timeline you can scrub and bookmark, and a random seed so that each resimulation is repeatable."},
    {387, "Copy the camera settings to the clipboard. Use to copy settings between the preview and animation tab."},
    {402, "Although you have a graph on the clipboard, it is incompatible with this graph so unable to paste here."},
    {443, "You currently don't have any effects marked to export sprite data. Hold Shift+E to reveal checkboxes next "
          "to each effect to export, or go to the sprite data tab and select Include in Export in the options."},
    {446, "Note that the Global Amount graph under Effect Attributes has values other then 1 which will affect the "
          "actual number of particles spawned in this emitter."},
    {448, "There are no unused shapes to clear."},
};

// Texts made of two paragraphs: the control's explanation, then why it is
// disabled (or, for 440, how to show the control everywhere).
const std::set<u32> kTwoParagraphSlots = {48, 62, 75, 104, 198, 210, 258, 274, 389, 393, 395, 440};

std::vector<const char *> Slots(const fyr_vector &table) {
    const char **data = fyr__vector_data<const char *>(&table);
    return std::vector<const char *>(data, data + table.count);
}

class TooltipTableTest : public EditorTest {
protected:
    void TearDown() override { editor->FreeTooltipTable(); }
};

TEST_F(TooltipTableTest, EverySlotHoldsItsText) {
    editor->BuildTooltipTable();
    ASSERT_EQ(editor->tooltips.count, kTooltipSlotCount);
    std::vector<const char *> slots = Slots(editor->tooltips);

    for (u32 slot = 0; slot < kTooltipSlotCount; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        ASSERT_NE(slots[slot], nullptr);
        std::string text = slots[slot];
        EXPECT_EQ(text.empty(), kEmptySlots.count(slot) == 1);
        size_t gap = text.find('\n');
        if (kTwoParagraphSlots.count(slot)) {
            // One blank line between two non-empty parts, and no other break.
            ASSERT_NE(gap, std::string::npos);
            EXPECT_EQ(text.compare(gap, 2, "\n\n"), 0);
            EXPECT_GT(gap, 0u);
            EXPECT_GT(text.size(), gap + 2);
            EXPECT_EQ(text.find('\n', gap + 2), std::string::npos);
        } else {
            EXPECT_EQ(gap, std::string::npos);
        }
    }
    for (const QuotedText &quoted : kQuotedTexts) EXPECT_STREQ(slots[quoted.slot], quoted.text) << quoted.slot;
    // The three node rotations about x share their explanation.
    EXPECT_STREQ(slots[128], slots[127]);
    EXPECT_STREQ(slots[129], slots[127]);
}

// Building again gives the same slots whatever the table held before: nothing,
// a few entries of a smaller vector, or an earlier build.
TEST_F(TooltipTableTest, RebuildingGivesTheSameTable) {
    editor->BuildTooltipTable();
    const std::vector<const char *> first = Slots(editor->tooltips);
    editor->FreeTooltipTable();
    EXPECT_EQ(editor->tooltips.count, 0u);
    EXPECT_EQ(editor->tooltips.data, nullptr);

    enum Start { kFreed, kSmallVector, kBuilt };
    for (Start start : {kFreed, kSmallVector, kBuilt}) {
        SCOPED_TRACE("start " + std::to_string(start));
        if (start == kSmallVector) {
            for (const char *junk : {"a", "b", "c"}) fyr__vector_push_back<const char *>(&editor->tooltips, junk);
            ASSERT_LT(editor->tooltips.capacity, kTooltipSlotCount);
        }
        if (start == kBuilt) editor->BuildTooltipTable();
        editor->BuildTooltipTable();
        ASSERT_EQ(editor->tooltips.count, kTooltipSlotCount);
        EXPECT_GE(editor->tooltips.capacity, kTooltipSlotCount);
        EXPECT_EQ(Slots(editor->tooltips), first);
        editor->FreeTooltipTable();
    }
}

}  // namespace
}  // namespace fyr_editor_test
