// The option rules of the sprite-data view and the baking popup's progress
// (sprite_data_options.h).
#include "editor/preview/sprite_data_options.h"

#include <algorithm>
#include <cmath>

namespace fyr_editor {

namespace {

constexpr u32 kDefaultFrames = 32;
// Also the fallback for a rate that is NaN, in LimitRecordingRate.
constexpr f32 kDefaultRecordingRate = 60.0f;

i32 Clamp(i32 value, i32 low, i32 high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

// The offset is unsigned, so the mark is its top bit: 0xFFFFFFFF reads as -1. Ask this before
// KeepSpriteDataSettingsInRange, whose cap of 1000 would turn the mark into an ordinary offset.
bool NeverBaked(const fyr_sprite_data_settings *s) { return (i32)s->frame_offset < 0; }

void GiveSpriteDataDefaults(fyr_sprite_data_settings *s) {
    s->frames = kDefaultFrames;
    s->frames_after_compression = kDefaultFrames;
    s->current_frame = 1;
    s->frame_offset = 0;
    s->extra_frames_count = 0;
    s->seed = 0;
    s->playback_speed = 1.0f;
    s->flags = kSpriteDataRebake | kSpriteDataDefaultFlag;
    s->reserved[0] = 0;
    // The negated test also catches NaN, which fails both comparisons; a rate already in range is
    // kept.
    if (!(s->recording_frame_rate >= kMinRecordingRate && s->recording_frame_rate <= kMaxRecordingRate))
        s->recording_frame_rate = kDefaultRecordingRate;
}

void KeepSpriteDataSettingsInRange(fyr_sprite_data_settings *s) {
    // The u32 minimum comes before the cast: 4000000000 frames would turn negative as i32 and end
    // as 1 instead of 10000.
    if (s->frames < (u32)kMinSpriteDataLength || s->frames > (u32)kMaxSpriteDataLength ||
        s->frames_after_compression > s->frames)
        ApplySpriteDataLength(s, (i32)std::min(s->frames, (u32)kMaxSpriteDataLength));
    s->frame_offset = std::min(s->frame_offset, (u32)kMaxFrameOffset);
    s->extra_frames_count = std::min(s->extra_frames_count, (u32)kMaxFrameOffset);
    s->recording_frame_rate = LimitRecordingRate(s->recording_frame_rate);
}

void ApplySpriteDataLength(fyr_sprite_data_settings *s, i32 length) {
    length = Clamp(length, kMinSpriteDataLength, kMaxSpriteDataLength);
    if (s->current_frame > length) s->current_frame = length;
    s->frames = (u32)length;
    // A speed of exactly 1 marks an uncompressed record, so 100 frames lengthened to 200 also give
    // 200 compressed frames.
    if (s->playback_speed == 1.0f) s->frames_after_compression = (u32)length;
    if (s->frames_after_compression > (u32)length) s->frames_after_compression = (u32)length;
    else s->playback_speed = (f32)s->frames_after_compression / (f32)length;
}

i32 MinCompressedLength(const fyr_sprite_data_settings *s) { return s->frames < 2 ? (i32)s->frames : 2; }

void ApplyCompressedLength(fyr_sprite_data_settings *s, i32 compressed) {
    // Without frames the division below would be by zero. With 100 frames, a compressed length of
    // 40 gives a speed of 0.4.
    if (s->frames == 0) return;
    compressed = Clamp(compressed, MinCompressedLength(s), (i32)s->frames);
    s->frames_after_compression = (u32)compressed;
    s->playback_speed = (f32)compressed / (f32)s->frames;
}

// The cast cuts the fraction off: a speed of 1/3 shows as 66.
i32 CompressionPercent(const fyr_sprite_data_settings *s) { return (i32)((1.0f - s->playback_speed) * 100.0f); }

f32 LimitRecordingRate(f32 rate) {
    // NaN fails both range comparisons and would come through unchanged, so it is tested first.
    if (std::isnan(rate)) return kDefaultRecordingRate;
    return rate < kMinRecordingRate ? kMinRecordingRate : (rate > kMaxRecordingRate ? kMaxRecordingRate : rate);
}

i32 MatchedLoopFrames(f32 loop_ms, f32 tick_ms) {
    if (!(loop_ms > 0.0f) || !(tick_ms > 0.0f)) return 0;
    // Capped before the cast: a 30000 ms loop of 20 ms ticks gives 1000, not 1500. A loop shorter
    // than one tick gives 0.
    return (i32)std::fmin(kMaxMatchedFrames, loop_ms / tick_ms);
}

bool OffersAutoSetFrames(bool finite, u32 flags) { return finite && !(flags & kSpriteDataLoop); }

bool LengthDisabled(u32 flags) { return (flags & kSpriteDataAutoSetFrames) && !(flags & kSpriteDataLoop); }

BakeProgress BakeProgressOf(u32 stage, bool compresses) {
    // The divisor is the number of steps, so capturing stands at 1/4 of the bar in a bake that
    // compresses and at 1/2 in one that does not.
    const f32 d = compresses ? 4.0f : 2.0f;
    switch (stage) {
    case FYR_RECORDING_MEASURING: return {"Calculating Frames", 0.0f};
    case FYR_RECORDING_CAPTURING: return {"Baking Sprite Data", 1.0f / d};
    case FYR_RECORDING_LINKING_SPRITES: return {"Linking up sprites", 2.0f / d};
    case FYR_RECORDING_LINKING_RIBBONS: return {"Linking up ribbons", 2.5f / d};
    case FYR_RECORDING_COMPRESSING_SPRITES: return {"Compressing Sprite Frames", 3.0f / d};
    case FYR_RECORDING_COMPRESSING_RIBBONS: return {"Compressing Ribbon Frames", 3.5f / d};
    case FYR_RECORDING_SPRITES_DONE: return {nullptr, 1.0f};
    default: return {nullptr, 0.0f};
    }
}

}  // namespace fyr_editor
