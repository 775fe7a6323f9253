// Notification records: display times and the OK button by kind and body
// length, the fields a push fills, ids, and the once-only push.
#include <gtest/gtest.h>

#include <string>

#include "editor/platform/clock.h"
#include "editor/shell/notifications.h"
#include "support/editor_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::Notification;

// Reads the tick count through the hook's user pointer, so the clock stands still at whatever the
// fixture's field holds.
u64 FixedTicks(void *user) { return *static_cast<u64 *>(user); }

class NotificationsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The hook keeps a pointer into this fixture, so TearDown has to clear it before the
        // fixture is destroyed.
        vorn_SetClockHook(FixedTicks, &ticks);
        // Size and scale are fixed here because the expected positions below are worked out from
        // them.
        editor->display_size = {1920.0f, 1080.0f};
        editor->ui_scale = 1.5f;
    }
    void TearDown() override {
        vorn_SetClockHook(nullptr, nullptr);
        fyr_editor::FreeNotifications(&editor->notifications);
    }
    // Valid only after a push: with an empty list, count - 1 wraps around to the largest u32.
    const Notification *Last() {
        return fyr__vector_at<Notification>(&editor->notifications, editor->notifications.count - 1);
    }

    u64 ticks = 1000ull * 1000000000ull;  // 1000 s: the clock reads 1,000,000 ms
};

TEST_F(NotificationsTest, DisplayTimeGrowsWithTheBodyAndLongOnesGetAnOkButton) {
    enum Kind { kPlain, kTimed, kOnce };
    // The rows follow 1000 ms plus 50 ms per body character. Plain notices have a floor of 2500
    // ms: 30 characters give 2500, 31 give 2550. Timed ones add their duration, so 2000 with 40
    // characters gives 5000; once-only ones have no floor. A plain notice gets its button above
    // 5000 ms, while a timed one already has it at 3050.
    struct Case {
        Kind kind;
        u32 duration;
        u32 body_length;
        u32 time;
        bool ok;
    } cases[] = {
        {kPlain, 0, 0, 2500, false},       {kPlain, 0, 30, 2500, false},
        {kPlain, 0, 31, 2550, false},      {kPlain, 0, 80, 5000, false},
        {kPlain, 0, 81, 5050, true},       {kPlain, 0, 200, 11000, true},
        {kTimed, 2000, 0, 3000, false},    {kTimed, 2000, 1, 3050, true},
        {kTimed, 2000, 40, 5000, true},    {kTimed, 3600000, 0, 3601000, true},
        {kOnce, 0, 0, 1000, false},        {kOnce, 0, 200, 11000, true},
    };
    // With the clock frozen, one reading serves the whole loop and expiry minus now is exactly the
    // display time.
    const u32 now = fyr_editor::NowMilliseconds();
    ASSERT_EQ(now, 1000000u);
    for (const Case &c : cases) {
        const std::string body(c.body_length, 'x');
        if (c.kind == kPlain) editor->PushNotification("i", "t", "%s", body.c_str());
        if (c.kind == kTimed) editor->PushTimedNotification(c.duration, "i", "t", "%s", body.c_str());
        // Passing -1 as the remembered id means no earlier notice can hold this push back.
        if (c.kind == kOnce) editor->PushNotificationOnce("i", -1, "t", "%s", body.c_str());
        const Notification *n = Last();
        EXPECT_EQ(n->expiry - now, c.time) << c.kind << " " << c.body_length;
        EXPECT_EQ(n->show_ok, c.ok ? 1 : 0) << c.kind << " " << c.body_length;
        // The size counts the terminator, so 30 characters give 31, but an empty body stays at 0.
        EXPECT_EQ(n->body.size, c.body_length ? c.body_length + 1u : 0u);
    }
}

TEST_F(NotificationsTest, PushFillsTheRecordAndNumbersIt) {
    editor->next_notification_id = 7;
    editor->PushNotification(fyr_editor::kIconSaved, "Effect library has been saved.", "%d of %s", 3, "four");
    ASSERT_EQ(editor->notifications.count, 1u);
    const Notification *n = Last();
    EXPECT_EQ(n->id, 7u);
    EXPECT_EQ(editor->next_notification_id, 8);
    EXPECT_STREQ(n->title.data, "Effect library has been saved.");
    EXPECT_STREQ(n->body.data, "3 of four");
    EXPECT_STREQ(n->icon, fyr_editor::kIconSaved);
    // 750 is 500 units at the fixture's scale of 1.5.
    EXPECT_FLOAT_EQ(n->target_x, 1920.0f - 750.0f);
    // It starts at its final x and 50 below the bottom edge, so only the height has to change on
    // the way in.
    EXPECT_FLOAT_EQ(n->x, n->target_x);
    EXPECT_FLOAT_EQ(n->y, 1080.0f + 50.0f);
    EXPECT_FLOAT_EQ(n->target_y, 0.0f);
    EXPECT_FLOAT_EQ(n->slide, 1.0f);
    EXPECT_EQ(n->frames, 0u);
    EXPECT_EQ(n->show_crash_folder, 0);
    // Titles are cut to 255 characters.
    editor->PushTimedNotification(2000, "i", std::string(300, 'T').c_str(), nullptr);
    EXPECT_EQ(Last()->body.size, 0u);
    EXPECT_EQ(Last()->id, 8u);
    EXPECT_EQ(std::string(Last()->title.data), std::string(255, 'T'));
}

TEST_F(NotificationsTest, OnceOnlyPushWaitsUntilTheShownOneIsGone) {
    i32 remembered = -1;
    for (int frame = 0; frame < 5; ++frame)
        remembered = editor->PushNotificationOnce("i", remembered, "Busy", "%s", "");
    EXPECT_EQ(editor->notifications.count, 1u);
    EXPECT_EQ(remembered, 0);
    // Once it has left the list, the next call shows a new one.
    fyr_editor::FreeNotifications(&editor->notifications);
    remembered = editor->PushNotificationOnce("i", remembered, "Busy", "%s", "");
    // Clearing the list does not restart the numbering: the new notice gets id 1.
    EXPECT_EQ(remembered, 1);
    EXPECT_EQ(editor->notifications.count, 1u);
}

}  // namespace
}  // namespace fyr_editor_test
