// Filling and appending notification records. A push reads the window's
// size and scale, which the main thread changes between frames, so pushes
// come from the main thread only: a worker hands its message back with its
// result (the file operations report on the main thread). The list is taken
// under `notifications_lock` all the same, as the drawing takes it.
#include "editor/shell/notifications.h"

#include <cstdarg>
#include <cstring>

#include "editor/platform/clock.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

u32 TextTime(u32 body_length) { return kNotificationBaseTime + kNotificationTimePerByte * body_length; }

u32 BodyLength(const fyr_stream *body) { return body->size > 0 ? (u32)(body->size - 1) : 0; }

}  // namespace

u32 PlainNotificationTime(u32 body_length) {
    const u32 time = TextTime(body_length);
    return time > kNotificationMinimumTime ? time : kNotificationMinimumTime;
}

u32 TimedNotificationTime(u32 extra_ms, u32 body_length) { return extra_ms + TextTime(body_length); }

u32 OnceNotificationTime(u32 body_length) { return TextTime(body_length); }

void FreeNotifications(fyr_vector *notifications) {
    for (u32 i = 0; i < notifications->count; ++i)
        fyr__stream_free(&fyr__vector_at<Notification>(notifications, i)->body);
    fyr__vector_free(notifications);
}

namespace {

// Which push a record comes from decides its display time and OK rule.
enum class PushKind { kPlain, kTimed, kOnce };

u32 PushRecord(Editor *editor, PushKind kind, u32 extra_ms, const char *icon, const char *title,
               const char *format, va_list list, const PropertyIndexEntry *property_link) {
    Notification record;
    memset(&record, 0, sizeof(record));
    fyr__str_set(&record.title, title);
    if (format) fyr__stream_appendv(&record.body, format, list);
    const u32 length = BodyLength(&record.body);
    u32 time = 0, ok_after = kNotificationOkAfter;
    switch (kind) {
        case PushKind::kPlain: time = PlainNotificationTime(length); break;
        case PushKind::kTimed:
            time = TimedNotificationTime(extra_ms, length);
            ok_after = kTimedNotificationOkAfter;
            break;
        case PushKind::kOnce: time = OnceNotificationTime(length); break;
    }
    record.icon = icon;
    record.target_x = editor->display_size.x - 500.0f * editor->ui_scale;
    record.x = record.target_x;
    record.y = editor->display_size.y + 50.0f;
    record.slide = 1.0f;
    record.expiry = NowMilliseconds() + time;
    record.show_ok = time > ok_after;
    if (property_link) record.property_link = *property_link;

    fyr__spin_lock(&editor->notifications_lock);
    record.id = (u32)editor->next_notification_id++;
    fyr__vector_push_back<Notification>(&editor->notifications, record);
    fyr__spin_unlock(&editor->notifications_lock);
    return record.id;
}

}  // namespace

void Editor::PushNotification(const char *icon, const char *title, const char *format, ...) {
    va_list list;
    va_start(list, format);
    PushRecord(this, PushKind::kPlain, 0, icon, title, format, list, nullptr);
    va_end(list);
}

void Editor::PushTimedNotification(u32 duration_ms, const char *icon, const char *title, const char *format, ...) {
    va_list list;
    va_start(list, format);
    PushRecord(this, PushKind::kTimed, duration_ms, icon, title, format, list, nullptr);
    va_end(list);
}

namespace {

// While the remembered notification is listed, nothing more is pushed.
bool IsListed(Editor *editor, i32 remembered_id) {
    bool listed = false;
    fyr__spin_lock(&editor->notifications_lock);
    for (u32 i = 0; i < editor->notifications.count && !listed; ++i)
        listed = (i32)fyr__vector_at<Notification>(&editor->notifications, i)->id == remembered_id;
    fyr__spin_unlock(&editor->notifications_lock);
    return listed;
}

}  // namespace

i32 Editor::PushNotificationOnce(const char *icon, i32 remembered_id, const char *title, const char *format, ...) {
    if (IsListed(this, remembered_id)) return remembered_id;
    va_list list;
    va_start(list, format);
    const u32 id = PushRecord(this, PushKind::kOnce, 0, icon, title, format, list, nullptr);
    va_end(list);
    return (i32)id;
}

i32 Editor::PushPropertyNotification(const char *icon, i32 remembered_id, const char *property_key,
                                     const char *title, const char *format, ...) {
    if (IsListed(this, remembered_id)) return remembered_id;
    va_list list;
    va_start(list, format);
    const u32 id =
        PushRecord(this, PushKind::kOnce, 0, icon, title, format, list, FindPropertyEntry(property_key));
    va_end(list);
    return (i32)id;
}

}  // namespace fyr_editor
