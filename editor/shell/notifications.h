// Notifications: the editor's short messages that slide in at the bottom
// right of the window, stay for a time that grows with the length of their
// text and slide out again. This file holds the record and how a push fills
// it; the drawing goes with the user interface. Pushes and drawing run on the
// main thread (a push places the record by the window's size and scale,
// which the main thread changes); a worker's message reaches the user through
// its operation's result. The editor's `notifications` list is only touched
// under its `notifications_lock`.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/properties/property_index.h"

namespace fyr_editor {

// Icon glyphs of the icon font (UTF-8): the alert sign of warnings and
// errors (U+F52D) and the sign of a finished save or export (U+F3C4).
constexpr const char *kIconAlert = "\xEF\x94\xAD";
constexpr const char *kIconSaved = "\xEF\x8F\x84";

// Display times (ms) and the times above which a notification gets an "OK"
// button. n is the length of the body text in bytes.
constexpr u32 kNotificationMinimumTime = 2500;   // plain: max(2500, 1000 + 50 n)
constexpr u32 kNotificationBaseTime = 1000;      // every push adds 1000 + 50 n
constexpr u32 kNotificationTimePerByte = 50;
constexpr u32 kNotificationOkAfter = 5000;       // plain and once-only pushes
constexpr u32 kTimedNotificationOkAfter = 3000;  // pushes with a given time

// One message, kept by value in the editor's `notifications` list (oldest
// first). Positions are screen pixels.
struct Notification {
    fyr_str256 title;
    fyr_stream body;       // formatted text; empty (size 0) for no body
    const char *icon;      // glyph of the icon font drawn before the title
    u32 id;                // from the editor's next_notification_id
    f32 target_x;          // screen width - 500 x ui_scale
    f32 target_y;          // stack position, set while drawing
    f32 x;                 // starts at target_x
    f32 y;                 // starts below the screen (screen height + 50)
    f32 slide;             // slide-out step per frame, starts at 1
    u32 expiry;            // clock time (ms) after which it leaves
    u8 show_ok;            // draw the "OK" button
    u8 show_crash_folder;  // draw the "Open Crash Report Folder" button
    u32 frames;            // frames drawn so far
    // The property registry's entry of the property the message is about;
    // its "Show Related Property" button opens it. Id hash 0: none.
    PropertyIndexEntry property_link;
};

// How long a notification shows: plain pushes at least 2500 ms; `extra_ms` is
// the time a timed push is given (0 for the others).
u32 PlainNotificationTime(u32 body_length);
u32 TimedNotificationTime(u32 extra_ms, u32 body_length);
u32 OnceNotificationTime(u32 body_length);

// Frees the body of every notification and empties the list.
void FreeNotifications(fyr_vector *notifications);

}  // namespace fyr_editor
