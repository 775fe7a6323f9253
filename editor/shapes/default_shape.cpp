/*
 * Fills the default shape's pixels and hashes them once, on the first call to either accessor;
 * both accessors read the same static object from then on.
 */
#include "editor/shapes/default_shape.h"

#include <xxhash.h>

namespace fyr_editor {

namespace {

// Opaque columns [first, last] of each row: a disc.
constexpr u8 kDiscRows[kDefaultShapeSize][2] = {{3, 4}, {2, 5}, {1, 6}, {0, 7}, {0, 7}, {1, 6}, {2, 5}, {3, 4}};

struct DefaultShape {
    u8 bytes[kDefaultShapeByteCount];
    u64 key;
    DefaultShape() : bytes(), key(0) {
        // Row 0 covers columns 3 and 4, so bytes 12 to 19 become FF; bytes() has already zeroed
        // the others.
        for (u32 row = 0; row < kDefaultShapeSize; ++row)
            for (u32 column = kDiscRows[row][0]; column <= kDiscRows[row][1]; ++column)
                for (u32 channel = 0; channel < 4; ++channel)
                    bytes[(row * kDefaultShapeSize + column) * 4 + channel] = 0xFF;
        key = XXH64(bytes, sizeof(bytes), 0);
    }
};

const DefaultShape &TheDefaultShape() {
    static const DefaultShape shape;
    return shape;
}

}  // namespace

const u8 *DefaultShapeBytes() { return TheDefaultShape().bytes; }

u64 DefaultShapeKey() { return TheDefaultShape().key; }

}  // namespace fyr_editor
