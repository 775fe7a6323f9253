// The time slider of a resimulated preview and its bookmarks, as plain
// functions: the slider's range and the mapping between track pixels and
// milliseconds, and the rules that keep the bookmarks flagged as start and
// end (the effect record's restart time and length) in order.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct EffectEditorRecord;

// Flags of a bookmark.
constexpr u32 kBookmarkStart = 1;
constexpr u32 kBookmarkEnd = 2;
// The slider's width in pixels.
constexpr f32 kScrubberWidth = 500.0f;

// One time mark on the slider.
struct PreviewBookmark {
    f32 time;         // ms
    fyr_str64 label;  // the time as "%.0f ms"
    u32 flags;        // kBookmarkStart, kBookmarkEnd
};

// The slider's maximum D: the estimated effect duration when known, else
// the restart interval (seconds) when above 0, else 5000 ms.
f32 ScrubberDuration(f32 estimated_duration_ms, f32 restart_interval_seconds);

// The part of the slider a bookmark can sit on: E to F in screen x.
struct ScrubberTrack {
    f32 left, right;
};
ScrubberTrack MakeScrubberTrack(f32 slider_left, f32 grab_min_size);
// The time under screen x: 1 + (D - 1) x the clamped fraction of the track
// (1 on a track without length).
f32 ScrubberTimeAt(const ScrubberTrack &track, f32 x, f32 duration);
// The screen x of a time (the track's left end when D <= 1).
f32 ScrubberXOf(const ScrubberTrack &track, f32 time, f32 duration);

// The record's bookmarks.
u32 BookmarkCount(const EffectEditorRecord *record);
PreviewBookmark *BookmarkAt(EffectEditorRecord *record, i32 index);  // null when out of range
// Appends a bookmark without flags.
void AddBookmark(EffectEditorRecord *record, f32 time);
// A new time of a bookmark: its label follows, and a start or end bookmark
// moves the restart time or length, dropping the other mark when the start
// would come after the end.
void SetBookmarkTime(EffectEditorRecord *record, i32 index, f32 time);
// The start (end) check box of the bookmark's menu.
void SetBookmarkStart(EffectEditorRecord *record, i32 index, bool on);
void SetBookmarkEnd(EffectEditorRecord *record, i32 index, bool on);
// Removes the bookmark keeping the order of the rest; its start or end
// time goes to 0.
void DeleteBookmark(EffectEditorRecord *record, i32 index);

}  // namespace fyr_editor
