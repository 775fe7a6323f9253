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

// The check works both ways: these slots must hold an empty text, not a null pointer, and every
// other slot must hold a text that is not empty. Filling a reserved slot therefore means removing
// it here.
const std::set<u32> kEmptySlots = {189, 206, 325};

// Texts that are shown word for word and matched by slot. The two texts of
// the solo toggle (388, 389) name the Settings menu, where "Only Play
// Selected Emitter" is.
struct QuotedText {
    // An index into the tooltip table, which must be below kTooltipSlotCount as it is used without
    // a check of its own.
    u32 slot;
    const char *text;
};
// The texts are compared character by character, spelling and spaces included, so a tooltip
// reworded in the editor needs the same change here. Adjacent literals are joined without a
// separator, which is why a line that breaks between words ends in a space. A slot that is not
// listed is still checked for being filled and for its paragraphs, but not for its wording.
const QuotedText kQuotedTexts[] = {
    {0, "Global multipliers apply to all emitters within an effect and multiply each corresponding Base "
        "+ Variation attribute."},
    {44, "The base values of particle attributes. Final value will be calculated with (Base + Variation) "
         "* Overtime."},
    {48, "The number of particles that will spawn in one go (because single/one shot property is "
         "selected). \n\n(Single/One Shot is currently selected on the property tab so this graph is "
         "disabled.)"},
    {79, "Overtime attributes scale how much the base and variation attribute are applied over the "
         "lifetime of the particle."},
    {199, "Spawn particles gradually over the length of the ribbon. The point along the ribbon where the "
          "particle is spawned is defined by the age of the ribbon."},
    {344, "How many segments the ribbon should consist of. Note that this value must be a multiple of 32 "
          "for optimisation purposes. If you need specific amounts between these values then you can use "
          "the clip graphs to fade the ribbon earlier to achieve a shorter length."},
    {351, "Preview this revision of the effect."},
    {355, "Create a new effect from this revision."},
    {356, "Select the emitter/effect this change was made on (does not undo/redo)."},
    {357, "Create a new effect library, unsaved changes in the currently opened library will be lost."},
    {371, "Import all the effects into the currently open library."},
    {372, "Import shapes into the currently open library."},
    {373, "Click and drag onto the Shapes tab to import."},
    {374, "Close the import window."},
    {375, "Open the options to apply various post processing effects so that you can experiment with the "
          "kind of post processing you may do in your own game. Note that the Sparkweave library doesn't "
          "provide post processing itself, that would be up to you to implement in your own renderer."},
    {376, "Restart and re-simulate the effect up to the current preview time whenever you edit a property, "
          "so you see the effect as though it had always had the new value rather than only the change "
          "from now on. Useful for tuning the middle or end of an effect without waiting for it to loop "
          "around. Adds a toolbar with playback controls, a timeline you can scrub and bookmark, and a "
          "random seed so that each resimulation is repeatable."},
    {377, "Open pop up that let's you adjust various properties of the animation."},
    {378, "Open the options to apply various post processing effects for the animation."},
    {379, "Open the camera options for the animation."},
    {380, "Adjust the zoom level of the animation"},
    {382, "Adjust how fast you move about in free camera mode (hold right mouse in the preview window and "
          "use mouse + wasd to move about)."},
    {383, "Adjust how far from the camera the effect is when you click in the preview window to position "
          "and move the effect about."},
    {384, "Make the effect attach to the camera and move as you move in free look mode. Useful for testing "
          "area effects like snow and rain."},
    {385, "Draw the outlines of area and line emitters."},
    {387, "Copy the camera settings to the clipboard. Use to copy settings between the preview and "
          "animation tab."},
    {388, "Toggle rendering of the selected emitter only. This will still process all particles from other "
          "emitters but reduce their size to 0. If want to process the selected emitter only then select "
          "Only Play Selected Emitter from the Settings menu."},
    {389, "Toggle rendering of the selected emitter only is currently disabled because Only Play Selected "
          "Emitter is currently selected under the Settings menu."},
    {390, "Reset the graph (removes all nodes)."},
    {391, "Replace the graph with a preset that you can modify for your needs."},
    {392, "Setup an oscillator to apply to the graph."},
    {393, "You cannot apply an oscillator to the graph when the easing type is Constant."},
    {394, "Enable bezier curve points on the graph."},
    {395, "Enable bezier curve points currently disabled because the current easing is Constant."},
    {402, "Although you have a graph on the clipboard, it is incompatible with this graph so unable to "
          "paste here."},
    {417, "Enable/Disable the oscillator"},
    {418, "Snap the graph values to the grid. The grid size will be the max graph value divided by 100."},
    {419, "Snap the graph values to the grid (every 22.5 degrees)."},
    {420, "Auto fit the effect to the animation frame size."},
    {421, "Force the animation to re-record."},
    {422, "Export the animation to disk."},
    {423, "Make a random seed for the animation."},
    {424, "Make the animation tile seamlessly for use in textures. Note that if using bloom, chromatic "
          "aberations or radial blur post process effects you may get visible seams so it's probably best "
          "to disable those for seamless textures."},
    {425, "Make the animation loop, works best with offset at 0."},
    {426, "Number of frames in the animation."},
    {427, "The actual number of frames to record from the animation. Setting this lower than the animation "
          "length lets you sample fewer frames spread evenly across the full animation - for example, a 32 "
          "frame animation with 8 frames to record will capture 8 frames evenly distributed and "
          "interpolated across the animation. Useful for reducing sprite sheet size while preserving the "
          "overall motion."},
    {428, "Frame offset to start the animation from."},
    {429, "Keep running the effect beyond the last frame. Used for looped effects if you need to make sure "
          "the whole of the effect plays out."},
    {430, "Effect offset in the frame."},
    {431, "Scale the effect within the frame."},
    {433, "Draws the frame in solid magenta when moving or scaling so you can see more clearly whether the "
          "effect fits in the current frame."},
    {434, "Draws the frame in solid magenta so you can see more clearly whether the effect fits in the "
          "current frame."},
    {436, "For effects that are finite (effects that end up with 0 particles after a certain amount of "
          "frames), check this to have the number of frames automatically set to when the effect no longer "
          "has any particles."},
    {437, "Match the number of frames in the animation to the loop length of the effect or emitter with "
          "the longest loop length property."},
    {438, "Compress the sprite data into fewer frames to save memory. Sprites are then interpolated "
          "between each frame in order to maintain a smooth animation. Just set this value to the amount "
          "of frames that you want the animation to have and then the animation will be compressed as "
          "necessary."},
    {439, "The frame rate that the animation will be recorded at. Higher frame rates will result in "
          "smoother and more accurate animations but cost more memory. For the majority of cases 60 is "
          "recommended."},
    {440, "Check to include this effect in the Sprite Data export (File > Export Sprite Data). You can "
          "also hold shift + e to reveal checkboxes next to each effect in the library list for a more "
          "convenient way to select all the effects you want to include."},
    {442, "Check to include this effect in the Sprite Data export (File > Export Sprite Data)."},
    {443, "You currently don't have any effects marked to export sprite data. Hold Shift+E to reveal "
          "checkboxes next to each effect to export, or go to the sprite data tab and select Include in "
          "Export in the options."},
    {444, "Select how you want to interpolate the sprite data from frame to frame. The compute option uses "
          "the GPU to interpolate the particle states between frames. Select no interpolation simply "
          "renders each frame without any interpolation."},
    {445, "Makes all color channels white which can make alpha blended particles look smoother and less "
          "textured. Leave unchecked to import as is."},
    {446, "Note that the Global Amount graph under Effect Attributes has values other then 1 which will "
          "affect the actual number of particles spawned in this emitter."},
    {447, "This is the default shape used by the editor and cannot be deleted. If it's not used in any "
          "emitters then it will not be saved with the library."},
    {448, "There are no unused shapes to clear."},
};

// Texts made of two paragraphs: the control's explanation, then why it is
// disabled.
const std::set<u32> kTwoParagraphSlots = {48, 62, 75, 104, 198, 210, 258, 274};

// The pointers are copied, not the texts. The result can outlive the table's own storage, and
// comparing two results with == compares addresses. An empty table gives an empty list.
std::vector<const char *> Slots(const fyr_vector &table) {
    const char **data = fyr__vector_data<const char *>(&table);
    return std::vector<const char *>(data, data + table.count);
}

class TooltipTableTest : public EditorTest {
protected:
    // Runs even when an ASSERT has ended the test early, so a table that was built is still
    // released. After the rebuilding test the table has already been freed, so FreeTooltipTable
    // must also accept an empty one.
    void TearDown() override { editor->FreeTooltipTable(); }
};

TEST_F(TooltipTableTest, EverySlotHoldsItsText) {
    editor->BuildTooltipTable();
    // The loop below indexes up to kTooltipSlotCount, so a shorter table has to end the test here
    // rather than be read past its end.
    ASSERT_EQ(editor->tooltips.count, kTooltipSlotCount);
    std::vector<const char *> slots = Slots(editor->tooltips);

    for (u32 slot = 0; slot < kTooltipSlotCount; ++slot) {
        // Adds the slot number to each failure in this pass, since the checks themselves do not
        // mention it.
        SCOPED_TRACE("slot " + std::to_string(slot));
        // A null pointer must stop the test before the next line builds a std::string from it.
        ASSERT_NE(slots[slot], nullptr);
        std::string text = slots[slot];
        // Both sides are booleans, so a reserved slot with a text fails just as an ordinary slot
        // without one does.
        EXPECT_EQ(text.empty(), kEmptySlots.count(slot) == 1);
        // The position of the first line break, or npos in a text of a single paragraph.
        size_t gap = text.find('\n');
        if (kTwoParagraphSlots.count(slot)) {
            // One blank line between two non-empty parts, and no other break.
            ASSERT_NE(gap, std::string::npos);
            // In slot 48 the first break follows "selected). ", and the two characters from there
            // must both be line breaks. A single break, which would put the parts on adjoining
            // lines, fails here.
            EXPECT_EQ(text.compare(gap, 2, "\n\n"), 0);
            // A break at position 0 would mean that the explanation before it is missing.
            EXPECT_GT(gap, 0u);
            // The second part starts at gap + 2, so the text has to be longer than that. With a
            // gap at 10, for example, a size of 12 would mean that nothing follows the blank line.
            EXPECT_GT(text.size(), gap + 2);
            // The search begins after the blank line, so a third paragraph, a third break in a row
            // or a break at the very end fails.
            EXPECT_EQ(text.find('\n', gap + 2), std::string::npos);
        } else {
            // A text given a second paragraph must have its slot added to kTwoParagraphSlots, or
            // it fails here.
            EXPECT_EQ(gap, std::string::npos);
        }
    }
    // Compares contents, not addresses, because the expected texts are separate literals in this
    // test. The slot number is printed on a mismatch.
    for (const QuotedText &quoted : kQuotedTexts) EXPECT_STREQ(slots[quoted.slot], quoted.text) << quoted.slot;
    // The three node rotations about x share their explanation.
    EXPECT_STREQ(slots[128], slots[127]);
    // Slots 127 to 129 are compared with each other and not with a quoted text, so their wording
    // may change as long as it changes in all three.
    EXPECT_STREQ(slots[129], slots[127]);
}

// Building again gives the same slots whatever the table held before: nothing,
// a few entries of a smaller vector, or an earlier build.
TEST_F(TooltipTableTest, RebuildingGivesTheSameTable) {
    editor->BuildTooltipTable();
    // The copy is taken before the table is freed and serves as the reference for all three starts
    // below. As it holds addresses, every build must store pointers to the same lasting texts; a
    // build that allocated new copies would fail even with equal wording.
    const std::vector<const char *> first = Slots(editor->tooltips);
    editor->FreeTooltipTable();
    // Freeing has to reset the record as well as release its memory: a count or pointer left
    // behind would mislead the next build.
    EXPECT_EQ(editor->tooltips.count, 0u);
    EXPECT_EQ(editor->tooltips.data, nullptr);

    // The table's state before the build under test. For kFreed nothing is prepared, because the
    // table has just been freed, either above or at the end of the previous pass.
    enum Start { kFreed, kSmallVector, kBuilt };
    for (Start start : {kFreed, kSmallVector, kBuilt}) {
        SCOPED_TRACE("start " + std::to_string(start));
        if (start == kSmallVector) {
            // Three entries that no build writes. If the build appended to them, the count would
            // be three too high and each text would sit three slots too late.
            for (const char *junk : {"a", "b", "c"}) fyr__vector_push_back<const char *>(&editor->tooltips, junk);
            // Makes sure that this case tests what it is meant to: the vector must be too small
            // for the table, so that the build has to enlarge it.
            ASSERT_LT(editor->tooltips.capacity, kTooltipSlotCount);
        }
        // With the build that follows, this makes two in a row without a free in between.
        // Appending would double the count.
        if (start == kBuilt) editor->BuildTooltipTable();
        editor->BuildTooltipTable();
        ASSERT_EQ(editor->tooltips.count, kTooltipSlotCount);
        EXPECT_GE(editor->tooltips.capacity, kTooltipSlotCount);
        // Equal lists mean the same pointer in every slot and in the same order, with no entry
        // left from the earlier contents.
        EXPECT_EQ(Slots(editor->tooltips), first);
        // Returns the table to the freed state, so that each start is independent of the one
        // before it.
        editor->FreeTooltipTable();
    }
}

}  // namespace
}  // namespace fyr_editor_test
