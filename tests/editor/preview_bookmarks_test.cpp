// The time slider of a resimulated preview: its range, the mapping between
// track pixels and milliseconds, and the rules that keep the start and end
// bookmarks in order, as a table of operations on an effect record.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editor/library/effect_records.h"
#include "editor/preview/preview_bookmarks.h"
#include "support/editor_test.h"

namespace {

using namespace fyr_editor;

// The first argument is already in milliseconds and wins when it is above zero. The second is in
// seconds, so 3.0 becomes 3000. A zero or negative interval falls through to 5000, which keeps the
// slider from getting an empty or backwards range.
TEST(PreviewScrubber, TheRangeIsTheDurationElseTheIntervalElseFiveSeconds) {
    EXPECT_EQ(ScrubberDuration(2500.0f, 3.0f), 2500.0f);
    EXPECT_EQ(ScrubberDuration(0.0f, 3.0f), 3000.0f);
    EXPECT_EQ(ScrubberDuration(0.0f, 0.0f), 5000.0f);
    EXPECT_EQ(ScrubberDuration(0.0f, -1.0f), 5000.0f);
}

// Pixels left of the track give the same time as its left end, and pixels right of it the full
// duration. The left end means 1 ms, not 0, so the mapping runs over duration - 1 milliseconds.
TEST(PreviewScrubber, TheFarEndsOfTheTrackAreOneMillisecondAndTheDuration) {
    const ScrubberTrack track = MakeScrubberTrack(100.0f, 10.0f);
    EXPECT_EQ(track.left, 107.0f);   // 100 + 2 + 5
    EXPECT_EQ(track.right, 593.0f);  // 100 + 500 - 2 - 5
    EXPECT_EQ(ScrubberTimeAt(track, 100.0f, 4000.0f), 1.0f);
    EXPECT_EQ(ScrubberTimeAt(track, 107.0f, 4000.0f), 1.0f);
    EXPECT_EQ(ScrubberTimeAt(track, 600.0f, 4000.0f), 4000.0f);
    // 350 is the middle of the track: (350 - 107) / 486 = 0.5, which gives 1 + 3999 * 0.5 = 2000.5
    // ms.
    EXPECT_NEAR(ScrubberTimeAt(track, 350.0f, 4000.0f), 1.0f + 3999.0f * 0.5f, 1e-2f);
    // A bookmark goes back to where its time came from.
    EXPECT_NEAR(ScrubberXOf(track, ScrubberTimeAt(track, 222.0f, 4000.0f), 4000.0f), 222.0f, 1e-3f);
    // Times outside the range are held to the track's ends, so a bookmark left beyond a shortened
    // duration is still drawn on the track.
    EXPECT_EQ(ScrubberXOf(track, 9000.0f, 4000.0f), 593.0f);
    EXPECT_EQ(ScrubberXOf(track, -5.0f, 4000.0f), 107.0f);
    // Degenerate tracks and ranges stay on the track's left end.
    const ScrubberTrack narrow = {50.0f, 50.0f};
    // A track of zero width would otherwise divide by zero when the pixel is turned into a
    // fraction.
    EXPECT_EQ(ScrubberTimeAt(narrow, 70.0f, 4000.0f), 1.0f);
    // A duration of 1 ms makes the range run from 1 to 1, the same division by zero in the other
    // direction.
    EXPECT_EQ(ScrubberXOf(track, 300.0f, 1.0f), 107.0f);
}

// A record's bookmarks as (time, flags), and its start and end times.
struct Marks {
    // The order is that of insertion, which is also the index the operations take. It is not
    // sorted by time: a start dragged to 650 stays at index 0, before the bookmark at 500.
    std::vector<std::pair<f32, u32>> bookmarks;
    // Equals the time of the bookmark flagged as start, or 0 when none is flagged.
    f32 restart_time;
    // Holds the end bookmark's own time, not the distance from the start: marks at 100 and 900
    // give 900, not 800. It is 0 when no bookmark is flagged as end.
    f32 restart_length;
};

struct RuleCase {
    const char *name;
    Marks before;
    // Runs on a record already filled from the before state, which has to agree with itself,
    // because flags and times are written there without passing through the rules.
    std::function<void(EffectEditorRecord *)> operation;
    Marks after;
};

constexpr u32 S = kBookmarkStart, E = kBookmarkEnd;

// Where start and end come into conflict, the mark being edited wins and the other one loses its
// flag and its stored time. The bookmark that lost the flag stays in the list as a plain one.
const RuleCase kRules[] = {
    {"a new bookmark has no flags", {{}, 0, 0}, [](EffectEditorRecord *r) { AddBookmark(r, 120.0f); },
     {{{120.0f, 0}}, 0, 0}},
    {"marking a start sets the start time", {{{100, 0}, {900, 0}}, 0, 0},
     [](EffectEditorRecord *r) { SetBookmarkStart(r, 0, true); }, {{{100, S}, {900, 0}}, 100, 0}},
    {"a start after the end removes the end mark", {{{100, 0}, {900, E}}, 0, 900},
     [](EffectEditorRecord *r) {
         // The bookmark is still unmarked while it moves, so this step leaves the end alone.
         // Marking it afterwards compares 950 with the end at 900 and drops the end.
         SetBookmarkTime(r, 0, 950.0f);
         SetBookmarkStart(r, 0, true);
     },
     {{{950, S}, {900, 0}}, 950, 0}},
    {"a start before the end keeps it", {{{100, 0}, {900, E}}, 0, 900},
     [](EffectEditorRecord *r) { SetBookmarkStart(r, 0, true); }, {{{100, S}, {900, E}}, 100, 900}},
    {"only one start", {{{100, S}, {300, 0}}, 100, 0},
     [](EffectEditorRecord *r) { SetBookmarkStart(r, 1, true); }, {{{100, 0}, {300, S}}, 300, 0}},
    {"an end bookmark marked as start loses its end", {{{400, E}}, 0, 400},
     [](EffectEditorRecord *r) { SetBookmarkStart(r, 0, true); }, {{{400, S}}, 400, 0}},
    {"an end before the start removes the start mark", {{{500, S}, {200, 0}}, 500, 0},
     [](EffectEditorRecord *r) { SetBookmarkEnd(r, 1, true); }, {{{500, 0}, {200, E}}, 0, 200}},
    {"only one end", {{{600, E}, {800, 0}}, 0, 600}, [](EffectEditorRecord *r) { SetBookmarkEnd(r, 1, true); },
     {{{600, 0}, {800, E}}, 0, 800}},
    {"unchecking a start clears the start time", {{{100, S}}, 100, 0},
     [](EffectEditorRecord *r) { SetBookmarkStart(r, 0, false); }, {{{100, 0}}, 0, 0}},
    {"unchecking an end clears the end time", {{{700, E}}, 0, 700},
     [](EffectEditorRecord *r) { SetBookmarkEnd(r, 0, false); }, {{{700, 0}}, 0, 0}},
    {"dragging a start past the end drops the end", {{{100, S}, {500, E}}, 100, 500},
     [](EffectEditorRecord *r) { SetBookmarkTime(r, 0, 650.0f); }, {{{650, S}, {500, 0}}, 650, 0}},
    {"dragging an end before the start drops the start", {{{300, S}, {500, E}}, 300, 500},
     [](EffectEditorRecord *r) { SetBookmarkTime(r, 1, 250.0f); }, {{{300, 0}, {250, E}}, 0, 250}},
    {"dragging a start within range moves the start time", {{{300, S}, {500, E}}, 300, 500},
     [](EffectEditorRecord *r) { SetBookmarkTime(r, 0, 350.0f); }, {{{350, S}, {500, E}}, 350, 500}},
    {"deleting the start zeroes the start time and keeps the order", {{{10, 0}, {300, S}, {500, E}}, 300, 500},
     [](EffectEditorRecord *r) { DeleteBookmark(r, 1); }, {{{10, 0}, {500, E}}, 0, 500}},
    {"deleting the end zeroes the end time", {{{300, S}, {500, E}}, 300, 500},
     [](EffectEditorRecord *r) { DeleteBookmark(r, 1); }, {{{300, S}}, 300, 0}},
    {"indices out of range change nothing", {{{300, S}}, 300, 0},
     [](EffectEditorRecord *r) {
         // With a single bookmark, 1 is the first index past the end, and -1 covers the negative
         // side of the signed index.
         DeleteBookmark(r, 1);
         DeleteBookmark(r, -1);
         SetBookmarkEnd(r, 5, true);
         SetBookmarkTime(r, 2, 9.0f);
     },
     {{{300, S}}, 300, 0}},
};

class PreviewBookmarks : public fyr_editor_test::EditorTest {};

TEST_F(PreviewBookmarks, StartAndEndMarksFollowTheRules) {
    for (const RuleCase &c : kRules) {
        SCOPED_TRACE(c.name);
        EffectEditorRecord record = {};
        for (const auto &[time, flags] : c.before.bookmarks) {
            AddBookmark(&record, time);
            // AddBookmark leaves the flags at 0, so they are written straight into the entry just
            // added. Going through SetBookmarkStart or SetBookmarkEnd would apply the very rules
            // under test to the starting state.
            BookmarkAt(&record, (i32)BookmarkCount(&record) - 1)->flags = flags;
        }
        record.restart_time = c.before.restart_time;
        record.restart_length = c.before.restart_length;
        c.operation(&record);
        // Has to stop the test on a mismatch, because the loop below uses the record's count to
        // index the expected list.
        ASSERT_EQ(BookmarkCount(&record), c.after.bookmarks.size());
        for (u32 i = 0; i < BookmarkCount(&record); ++i) {
            const PreviewBookmark *mark = BookmarkAt(&record, (i32)i);
            EXPECT_EQ(mark->time, c.after.bookmarks[i].first) << "bookmark " << i;
            EXPECT_EQ(mark->flags, c.after.bookmarks[i].second) << "bookmark " << i;
            char label[64];
            // The label is text derived from the time, so SetBookmarkTime has to rewrite it as
            // well: after a drag to 650 it must read "650 ms".
            snprintf(label, sizeof label, "%.0f ms", mark->time);
            EXPECT_STREQ(mark->label.data, label);
        }
        EXPECT_EQ(record.restart_time, c.after.restart_time);
        EXPECT_EQ(record.restart_length, c.after.restart_length);
        // Each row builds a new record whose bookmark vector allocates its own storage, so it is
        // released before the next row.
        fyr__vector_free(&record.preview_bookmarks);
    }
}

}  // namespace
