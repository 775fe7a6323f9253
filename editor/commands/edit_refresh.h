// The frame offsets of the images that sprite-data playback uses
// (edit_refresh.cpp has the editor's other refresh operations).
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// Gives each record, in order, the index of its first frame in one flat
// array of frames in which every record's frames follow the previous
// record's: the running sum of the frame counts before it, each count
// truncated to a whole number (a count below 1 takes no frames). `Record`
// has `first_frame` (u32) and `frame_count` (f32).
template <class Record> void ComputeImageFrameOffsets(Record *records, u32 count) {
    u32 sum = 0;
    for (u32 i = 0; i < count; ++i) {
        records[i].first_frame = sum;
        const f32 frames = records[i].frame_count;
        sum += frames >= 1.0f && frames < 4294967296.0f ? (u32)frames : 0u;
    }
}

}  // namespace fyr_editor
