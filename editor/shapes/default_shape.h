// The default shape: the small disc that emitters without a shape of their
// own draw. Its stored bytes are raw pixels, and libraries whose emitters use
// it store its key (the XXH64 of exactly these bytes), so the bytes must
// never change.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

constexpr const char *kDefaultShapeName = "default_shape";
constexpr u32 kDefaultShapeSize = 8;          // width and height in pixels
constexpr u32 kDefaultShapeByteCount = 256;   // 8 x 8 pixels of four bytes

// The 256 bytes: rows top to bottom, each pixel FF FF FF FF (opaque white) or
// 00 00 00 00.
const u8 *DefaultShapeBytes();
// XXH64 (seed 0) of the bytes.
u64 DefaultShapeKey();

}  // namespace fyr_editor
