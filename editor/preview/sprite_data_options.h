// The rules of the sprite-data view's options and of the baking popup, apart
// from the widgets that apply them, so that they can be checked on their own.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// Settings flags of a sprite-data record.
constexpr u32 kSpriteDataLoop = 0x1;
constexpr u32 kSpriteDataRebake = 0x4;
constexpr u32 kSpriteDataDefaultFlag = 0x8;
constexpr u32 kSpriteDataAutoSetFrames = 0x10;

// Ranges of the edited values.
constexpr i32 kMinSpriteDataLength = 1;
constexpr i32 kMaxSpriteDataLength = 10000;
constexpr i32 kMaxFrameOffset = 1000;
constexpr f32 kMinRecordingRate = 30.0f;
constexpr f32 kMaxRecordingRate = 240.0f;
// "Match Length to Effect Loop" never asks for more frames than this.
constexpr f32 kMaxMatchedFrames = 1000.0f;

// A record whose frame offset is negative has never been baked: its first
// bake records 32 frames with seed 0 (flags 12).
bool NeverBaked(const fyr_sprite_data_settings *s);
void GiveSpriteDataDefaults(fyr_sprite_data_settings *s);
// A baked record as read from a library file brought into the ranges its
// controls keep to: "Length" (compressed frames and playback speed
// following it), frame offset and extra frames, recording rate.
void KeepSpriteDataSettingsInRange(fyr_sprite_data_settings *s);

// "Length" released at `length` (limited to 1..10000): the frames, the
// current frame limited to them, and the compressed frames, which follow the
// length when the record is not compressed and never exceed it (a
// compressed record keeps its playback speed unless its compressed frames
// were cut).
void ApplySpriteDataLength(fyr_sprite_data_settings *s, i32 length);
// The range "Compressed Length" offers: 2 to frames (1 to 1 for a record of
// one frame).
i32 MinCompressedLength(const fyr_sprite_data_settings *s);
// "Compressed Length" released at `compressed` (limited to its range): the
// playback speed becomes compressed / frames.
void ApplyCompressedLength(fyr_sprite_data_settings *s, i32 compressed);
// "Compression Amount" in per cent: (1 - playback speed) x 100.
i32 CompressionPercent(const fyr_sprite_data_settings *s);
// "Recording Frame Rate": limited to 30..240 (a rate that is not a number
// gives 60).
f32 LimitRecordingRate(f32 rate);
// "Match Length to Effect Loop": the whole number of ticks in the loop, at
// most 1000; 0 for no loop or no tick.
i32 MatchedLoopFrames(f32 loop_ms, f32 tick_ms);
// "Auto Set Frames" is offered for a finite effect that does not loop.
bool OffersAutoSetFrames(bool finite, u32 flags);
// "Length" is drawn disabled while auto set frames is on without a loop.
bool LengthDisabled(u32 flags);

// The baking popup's line and bar for the recorder's progress word. The
// recorder's words, in the order it sets them: 0 measuring, 1 capturing,
// 2 compressing sprites, 4 linking sprites, 6 sprites done, 3 compressing
// ribbons, 5 linking ribbons. A bake that compresses takes four steps of the
// bar, else two.
struct BakeProgress {
    const char *text;  // null: no line
    f32 fraction;
};
BakeProgress BakeProgressOf(u32 stage, bool compresses);

}  // namespace fyr_editor
