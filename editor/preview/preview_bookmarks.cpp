// The time slider's bookmarks (preview_bookmarks.h).
#include "editor/preview/preview_bookmarks.h"

#include <cmath>

#include "editor/library/effect_records.h"

namespace fyr_editor {

namespace {

constexpr f32 kDefaultDurationMs = 5000.0f;
// The track keeps this far from the slider's frame.
constexpr f32 kTrackInset = 2.0f;

f32 Clamp01(f32 value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

// Only the label is rounded, `time` keeps its fraction: 1234.56 reads "1235 ms". Whoever changes
// `time` has to call this again.
void SetLabel(PreviewBookmark *bookmark) { fyr__str_setf(&bookmark->label, "%.0f ms", bookmark->time); }

// Clears `flag` on every bookmark that `pick` selects, and the record time
// that flag stands for.
template <class Pick> void ClearFlags(EffectEditorRecord *record, u32 flag, Pick pick) {
    for (u32 i = 0; i < BookmarkCount(record); ++i) {
        PreviewBookmark *other = BookmarkAt(record, (i32)i);
        if (!(other->flags & flag) || !pick(other)) continue;
        // Flag and record time are cleared together, since a time of 0 stands for "no mark".
        // Callers that set a new mark must therefore write its time after this.
        other->flags &= ~flag;
        (flag == kBookmarkStart ? record->restart_time : record->restart_length) = 0.0f;
    }
}

}  // namespace

// Seconds become milliseconds only for the restart interval: with no estimate, 2.5 gives 2500.
f32 ScrubberDuration(f32 estimated_duration_ms, f32 restart_interval_seconds) {
    if (estimated_duration_ms != 0.0f) return estimated_duration_ms;
    if (restart_interval_seconds > 0.0f) return restart_interval_seconds * 1000.0f;
    return kDefaultDurationMs;
}

ScrubberTrack MakeScrubberTrack(f32 slider_left, f32 grab_min_size) {
    // Half a grab is taken off each end because the track is where the grab's centre can go: a
    // slider at 100 with a grab of 12 has its track from 108 to 592.
    return {slider_left + kTrackInset + grab_min_size * 0.5f,
            slider_left + kScrubberWidth - kTrackInset - grab_min_size * 0.5f};
}

f32 ScrubberTimeAt(const ScrubberTrack &track, f32 x, f32 duration) {
    if (track.right <= track.left) return 1.0f;
    // On a track from 108 to 592 with a duration of 5000, x = 350 is half way and gives 1 + 4999 *
    // 0.5 = 2500.5. An x beyond either end gives 1 or the full duration.
    return 1.0f + (duration - 1.0f) * Clamp01((x - track.left) / (track.right - track.left));
}

// The inverse of ScrubberTimeAt: 2500.5 of 5000 lands on 350 again. Times outside the range sit at
// the track's ends.
f32 ScrubberXOf(const ScrubberTrack &track, f32 time, f32 duration) {
    // A duration of exactly 1 would divide by zero below.
    if (duration <= 1.0f) return track.left;
    return track.left + (track.right - track.left) * Clamp01((time - 1.0f) / (duration - 1.0f));
}

u32 BookmarkCount(const EffectEditorRecord *record) { return record ? record->preview_bookmarks.count : 0; }

PreviewBookmark *BookmarkAt(EffectEditorRecord *record, i32 index) {
    // Negative indices are refused before the cast, which would turn them into large unsigned
    // numbers.
    if (!record || index < 0 || (u32)index >= record->preview_bookmarks.count) return nullptr;
    return fyr__vector_at<PreviewBookmark>(&record->preview_bookmarks, (u32)index);
}

void AddBookmark(EffectEditorRecord *record, f32 time) {
    PreviewBookmark bookmark = {};
    bookmark.time = time;
    SetLabel(&bookmark);
    fyr__vector_push<PreviewBookmark>(&record->preview_bookmarks, bookmark);
}

void SetBookmarkTime(EffectEditorRecord *record, i32 index, f32 time) {
    PreviewBookmark *bookmark = BookmarkAt(record, index);
    if (!bookmark) return;
    bookmark->time = time;
    SetLabel(bookmark);
    if (bookmark->flags & kBookmarkStart) {
        // `restart_length` holds the time of the end mark, not a span, so the two compare
        // directly. With the end at 3000, moving the start to 3500 drops the end mark; moving it
        // to exactly 3000 keeps both.
        record->restart_time = time;
        if (record->restart_length != 0.0f && time > record->restart_length)
            ClearFlags(record, kBookmarkEnd, [](const PreviewBookmark *) { return true; });
    }
    if (bookmark->flags & kBookmarkEnd) {
        record->restart_length = time;
        if (record->restart_time != 0.0f && record->restart_time > time)
            ClearFlags(record, kBookmarkStart, [](const PreviewBookmark *) { return true; });
    }
}

void SetBookmarkStart(EffectEditorRecord *record, i32 index, bool on) {
    PreviewBookmark *bookmark = BookmarkAt(record, index);
    if (!bookmark) return;
    if (!on) {
        bookmark->flags &= ~kBookmarkStart;
        record->restart_time = 0.0f;
        return;
    }
    // Drops an end mark on this bookmark or at the same or an earlier time: a start at 2000
    // removes an end at 1500 or 2000 and keeps one at 2500. One bookmark is thus never both start
    // and end.
    ClearFlags(record, kBookmarkEnd, [&](const PreviewBookmark *b) { return b == bookmark || b->time <= bookmark->time; });
    ClearFlags(record, kBookmarkStart, [&](const PreviewBookmark *b) { return b != bookmark; });
    bookmark->flags |= kBookmarkStart;
    // Written last, because clearing the previous start mark above sets `restart_time` to 0.
    record->restart_time = bookmark->time;
}

void SetBookmarkEnd(EffectEditorRecord *record, i32 index, bool on) {
    PreviewBookmark *bookmark = BookmarkAt(record, index);
    if (!bookmark) return;
    if (!on) {
        bookmark->flags &= ~kBookmarkEnd;
        record->restart_length = 0.0f;
        return;
    }
    // The mirror of the start rule: an end at 2000 removes a start at 2000 or 2500 and keeps one
    // at 1500.
    ClearFlags(record, kBookmarkStart, [&](const PreviewBookmark *b) { return b == bookmark || b->time >= bookmark->time; });
    ClearFlags(record, kBookmarkEnd, [&](const PreviewBookmark *b) { return b != bookmark; });
    bookmark->flags |= kBookmarkEnd;
    record->restart_length = bookmark->time;
}

void DeleteBookmark(EffectEditorRecord *record, i32 index) {
    PreviewBookmark *bookmark = BookmarkAt(record, index);
    if (!bookmark) return;
    // The flags are read before the erase, as `bookmark` points at the entry being removed.
    if (bookmark->flags & kBookmarkStart) record->restart_time = 0.0f;
    if (bookmark->flags & kBookmarkEnd) record->restart_length = 0.0f;
    fyr__vector_erase<PreviewBookmark>(&record->preview_bookmarks, (u32)index);
}

}  // namespace fyr_editor
