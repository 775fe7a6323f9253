// What every editor shader shares: the renderer's global bindless set (set 0),
// the records the shaders read from storage buffers, the push-constant blocks
// the editor's passes send (each laid out to the byte as the passes write
// it) and small helpers.
//
// Storage buffers, uniform buffers and storage images are only ever indexed
// with values from push constants (dynamically uniform); sampled images and
// samplers may be indexed with per-vertex values and always go through
// nonuniformEXT. Writable buffers and storage images are declared only in
// compute shaders (FYR_COMPUTE), so that graphics stages never carry stores.
#ifndef SPARKWEAVE_GLSL
#define SPARKWEAVE_GLSL

#extension GL_EXT_nonuniform_qualifier : require

// ---------------------------------------------------------------------------
// Records in storage buffers (std430, byte layouts of the particle library)

// A sprite instance: 48 bytes.
struct SpriteInstance {
    vec4 position_stretch;    // world position, stretch
    uint quaternion_xy;       // snorm16 x | y << 16
    uint quaternion_zw;       // snorm16 z | w << 16
    uint size;                // width | height << 16, each x 511.984375
    uint alignment;           // snorm8 x, y, z
    uint intensity_gradient;  // intensity | gradient << 16, each x 255.9921875
    uint alpha_age;           // curved alpha, sharpness, normalised age (8 bits each)
    uint image_frame;         // frame bits 0-14, 0x8000 interpolate, emitter record 16-31
    uint captured_index;      // bits 0-27 the sprite in the other buffer
};

// One frame of a shape in the atlas: 48 bytes.
struct ShapeFrame {
    vec4 uv;                  // u min, v min, u max, v max
    uint packed0;             // the atlas region's two packed words
    uint packed1;
    float width;              // pixels
    float height;
    uint layer;               // texture-array layer
    float frame_count;
    uint reserved0;
    uint reserved1;
};

// A particle emitter's GPU record: 32 bytes.
struct EmitterGpuData {
    float handle_x;           // image handle, offset from the sprite's centre in sprite sizes
    float handle_y;
    uint ramp_position;       // colour-ramp layer << 8 | row
    uint billboard_option;    // bits 0-1
    uint reserved0;
    uint reserved1;
    uint carried0;
    uint carried1;
};

// A particle emitter of an animation manager: 32 bytes.
struct AnimationEmitter {
    float handle_x;
    float handle_y;
    uint color_ramp;          // layer << 16 | row
    uint flags;               // property flags | billboard option
    uint first_frame;         // first frame of the shape in the manager's shape list
    float frame_count;
    uint carried0;
    uint carried1;
};

// A ribbon segment point: 32 bytes.
struct RibbonSegment {
    float x;                  // path space
    float y;
    float z;
    uint intensity_gradient;  // intensity | gradient << 16, each x 255.9921875
    uint alpha_sharpness;     // curved alpha | sharpness << 16, each x 65535
    uint unused0;
    uint unused1;
    uint unused2;
};

// A live ribbon: 64 bytes.
struct RibbonInstance {
    float start_x;
    float start_y;
    float start_z;
    float normalised_age;
    float width;
    uint first_segment;
    uint flags;               // bit 0 alive, bit 1 relative to its emitter
    uint link;
    uint rotation_xy;         // snorm16 x | y << 16
    uint rotation_zw;         // snorm16 z | w << 16
    uint emitter_record;
    uint image_frame;         // frame bits 0-12, colour-ramp layer 16-23, row 24-31
    uint intensity_gradient;  // 0 when hidden
    uint alpha;               // curved alpha | sharpness << 16, each x 255.9921875
    uint unused0;
    uint unused1;
};

// A ribbon emitter record: 80 bytes.
struct RibbonEmitterRecord {
    uint rotation_xy;
    uint rotation_zw;
    uint lookup_slot;
    uint shader_type;
    float position_x;
    float position_y;
    float position_z;
    uint unused0;
    float previous_x;
    float previous_y;
    float previous_z;
    uint unused1;
    float scale_x;
    float scale_y;
    float scale_z;
    uint unused2;
    float normal_x;
    float normal_y;
    float normal_z;
    uint unused3;
};

// A ribbon vertex as the ribbon compute writes it and the ribbon pipeline
// reads it: 32 bytes.
struct RibbonVertex {
    float x;
    float y;
    float z;
    uint color;               // intensity | gradient << 16, each x 255.9921875
    float u;                  // across the ribbon, 0 to 1
    float v;                  // along the ribbon, 0 to 1
    uint frame;               // the ribbon's image frame word
    uint alpha;               // curved alpha | sharpness << 16, unorm16 each
};

// One placement of recorded sprite data: 64 bytes.
struct AnimationInstance {
    float position_x;
    float position_y;
    float position_z;
    float scale;
    uint sprite_count;
    uint ribbon_count;
    uint frame_count;
    uint sprite_offset;
    uint ribbon_offset;
    uint effect_index;
    float clock;
    float length;
    uint zero;
    uint animation_flags;
    uint reserved0;
    uint reserved1;
};

// A recorded ribbon emitter of an animation manager: 40 bytes.
struct RibbonProperty {
    uint segment_count;
    uint one;
    uint shader_type;
    uint color_ramp;
    uint zero;
    float frame_count;
    uint first_frame;
    uint property_flags;
    float image_frame_rate;
    uint bucket;
};

// One bounding box per group of the bounds passes: 32 bytes.
struct BoundsBox {
    float min_x;
    float min_y;
    float min_z;
    float pad0;
    float max_x;
    float max_y;
    float max_z;
    float pad1;
};

// ---------------------------------------------------------------------------
// The global bindless set

layout(set = 0, binding = 0) uniform sampler fyr_samplers[];
layout(set = 0, binding = 1) uniform texture2D fyr_textures[];
layout(set = 0, binding = 3) uniform texture2DArray fyr_texture_arrays[];

// "fyr uniform": one per frame in flight, 148 bytes.
layout(set = 0, binding = 7, std140) uniform FyrUniform {
    mat4 view;
    mat4 projection;          // row 1, column 1 negated for Vulkan's y axis
    float screen_width;
    float screen_height;
    uint zero;
    float lerp;               // interpolation factor between the last two updates
    float step_seconds;
} fyr_uniforms[];

layout(set = 0, binding = 5, std430) readonly buffer SpriteBuffer { SpriteInstance sprites[]; } fyr_sprite_buffers[];
layout(set = 0, binding = 5, std430) readonly buffer ShapeFrameBuffer { ShapeFrame frames[]; } fyr_shape_frames[];
layout(set = 0, binding = 5, std430) readonly buffer EmitterBuffer { EmitterGpuData emitters[]; } fyr_emitter_data[];
layout(set = 0, binding = 5, std430) readonly buffer AnimationEmitterBuffer {
    AnimationEmitter emitters[];
} fyr_animation_emitters[];
layout(set = 0, binding = 5, std430) readonly buffer RibbonSegmentBuffer {
    RibbonSegment segments[];
} fyr_ribbon_segments[];
layout(set = 0, binding = 5, std430) readonly buffer RibbonInstanceBuffer {
    RibbonInstance ribbons[];
} fyr_ribbon_instances[];
layout(set = 0, binding = 5, std430) readonly buffer RibbonRecordBuffer {
    RibbonEmitterRecord records[];
} fyr_ribbon_records[];
layout(set = 0, binding = 5, std430) readonly buffer AnimationInstanceBuffer {
    AnimationInstance instances[];
} fyr_animation_instances[];
layout(set = 0, binding = 5, std430) readonly buffer OffsetBuffer { uint offsets[]; } fyr_offsets[];
layout(set = 0, binding = 5, std430) readonly buffer RibbonPropertyBuffer {
    RibbonProperty properties[];
} fyr_ribbon_properties[];

#ifdef FYR_COMPUTE
layout(set = 0, binding = 5, std430) writeonly buffer SpriteOutput { SpriteInstance sprites[]; } fyr_sprite_outputs[];
layout(set = 0, binding = 5, std430) writeonly buffer RibbonOutput { RibbonInstance ribbons[]; } fyr_ribbon_outputs[];
layout(set = 0, binding = 5, std430) writeonly buffer VertexOutput { RibbonVertex vertices[]; } fyr_vertex_outputs[];
layout(set = 0, binding = 5, std430) writeonly buffer IndexOutput { uint indices[]; } fyr_index_outputs[];
layout(set = 0, binding = 5, std430) writeonly buffer BoundsOutput { BoundsBox boxes[]; } fyr_bounds_outputs[];
layout(set = 0, binding = 6, rgba16f) uniform image2D fyr_storage_images[];
layout(set = 0, binding = 6, rgba8) uniform writeonly image2D fyr_storage_images_rgba8[];
#endif

// ---------------------------------------------------------------------------
// Push-constant blocks (byte offsets as the passes write them)

// Particle draws of a render-resource set: 32 bytes.
struct ParticlePush {
    uint atlas_index;             // 0 shape atlas (texture array)
    uint ramp_index;              // 4 colour-ramp texture array
    uint image_data_index;        // 8 ShapeFrame records
    uint emitter_data_index;      // 12 EmitterGpuData records
    uint sampler_index;           // 16
    uint previous_sprites_index;  // 20 the layer's buffer of the previous frame
    uint sprites_index;           // 24 the layer's buffer of this frame
    uint uniform_index;           // 28 "fyr uniform" of this frame
};

// Sprite-data billboard draws: 56 bytes.
struct BillboardPush {
    uint reserved0;               // 0
    uint reserved1;               // 4
    uint reserved2;               // 8
    uint reserved3;               // 12
    uint atlas_index;             // 16 shape atlas of the preview set
    uint shape_array_index;       // 20 sprite-data shape image array
    uint shape_frames_index;      // 24 ShapeFrame records of the gpu-shapes list
    uint emitter_info_index;      // 28 AnimationEmitter records
    uint sampler_index;           // 32
    uint ramp_index;              // 36 colour ramps of the animation manager (texture array)
    uint reserved4;               // 40
    uint uniform_index;           // 44
    float offset_x;               // 48 normalised device coordinates
    float offset_y;               // 52
};

// Ribbon compute and draw: 104 bytes. Bytes 0-43 are the particle library's
// dispatch header.
struct RibbonPush {
    float camera_x;               // 0
    float camera_y;               // 4
    float camera_z;               // 8
    uint zero;                    // 12
    uint segments_per_ribbon;     // 16
    uint subdivisions;            // 20
    uint index_offset;            // 24
    uint vertex_offset;           // 28
    uint ribbons;                 // 32
    uint ribbon_offset;           // 36
    uint segment_offset;          // 40
    uint uniform_index;           // 44
    uint emitter_buffer;          // 48 RibbonEmitterRecord records
    uint lookup_buffer;           // 52 graph lookup records
    uint instance_buffer;         // 56 RibbonInstance records
    uint segment_buffer;          // 60 RibbonSegment records
    uint vertex_buffer;           // 64 RibbonVertex output
    uint index_buffer;            // 68 32-bit index output
    uint image_data_index;        // 72 ShapeFrame records
    uint sampler_index;           // 76
    uint atlas_index;             // 80 shape atlas
    uint ramp_index;              // 84 colour ramps
    float lerp;                   // 88 interpolation fraction (1 while paused)
    float elapsed_ms;             // 92
    float offset_x;               // 96 normalised device coordinates (sprite-data copies)
    float offset_y;               // 100
};

// Ground grid: 84 bytes.
struct GroundGridPush {
    float grid_scale;             // 0 world units between lines
    float fade_start;             // 4
    float fade_end;               // 8
    float one;                    // 12
    float background_r;           // 16
    float background_g;
    float background_b;
    float background_a;
    float line_r;                 // 32
    float line_g;
    float line_b;
    float line_a;
    float camera_x;               // 48
    float camera_y;
    float camera_z;
    float one2;                   // 60
    float floor_height;           // 64
    float extent;                 // 68 half the size of the ground quad
    uint default_image_index;     // 72
    uint repeat_sampler_index;    // 76
    uint uniform_index;           // 80
};

// Tone mapping: 120 bytes.
struct TonemapPush {
    uint image_index;             // 0 texture array
    uint background_index;        // 4 texture array
    uint sampler_index;           // 8
    float exposure;               // 12
    float white_point;            // 16
    float contrast;               // 20
    float saturation;             // 24
    float vignette_strength;      // 28
    float vignette_radius;        // 32
    float chromatic_aberration;   // 36
    float lift_r;                 // 40
    float lift_g;
    float lift_b;
    float gamma_r;                // 52
    float gamma_g;
    float gamma_b;
    float gain_r;                 // 64
    float gain_g;
    float gain_b;
    float radial_blur;            // 76
    float blur_centre_x;          // 80
    float blur_centre_y;          // 84
    float blur_falloff;           // 88
    float blur_radius;            // 92
    float blur_radius_falloff;    // 96
    float sharpen;                // 100
    float inverse_width;          // 104
    float inverse_height;         // 108
    uint magenta_mask;            // 112
    uint has_background;          // 116
};

// Bloom downsample and upsample: 24 bytes.
struct BloomPush {
    uint target_index;            // 0 storage image (the mip being written)
    uint source_index;            // 4 sampled mip
    uint second_index;            // 8 sampled mip (upsample only)
    uint sampler_index;           // 12
    float threshold;              // 16 first downsample only
    float knee;                   // 20 first downsample only
};

// Bloom composite: 28 bytes.
struct CompositePush {
    uint image_index;             // 0 the rendered image (2D)
    uint bloom_index;             // 4 "Upsampler" mip 0 (2D)
    uint sampler_index;           // 8
    float bloom_alpha;            // 12
    uint reserved;                // 16 0
    uint bloom_width;             // 20 size of the full-size bloom (mip 0)
    uint bloom_height;            // 24
};

// Soft-particle composite: 16 bytes.
struct SoftParticlePush {
    uint image_index;             // 0 texture array
    uint depth_index;             // 4 texture array
    uint sampler_index;           // 8
    float softness;               // 12
};

// Shape preview: 56 bytes.
struct ShapePreviewPush {
    uint frame_layer;             // 0 layer of the frame in the shape array
    float uv_min_x;               // 4 the frame's rectangle in its layer
    float uv_min_y;               // 8
    float uv_max_x;               // 12
    float uv_max_y;               // 16
    uint shape_array_index;       // 20
    uint ramp_array_index;        // 24
    uint reserved;                // 28
    float curved_alpha;           // 32
    float alpha_sharpness;        // 36
    float intensity;              // 40
    float gradient;               // 44
    uint ramp_row;                // 48
    uint ramp_layer;              // 52
};

// Widgets: 4 bytes.
struct WidgetPush {
    uint uniform_index;
};

// Sprite-data playback and sprite bounds: 40 bytes.
struct SpriteDataPush {
    uint instance_count;          // 0
    uint sprite_count;            // 4 sprites to process
    uint flags;                   // 8
    uint offsets_index;           // 12 running sprite totals per instance
    uint instances_index;         // 16 AnimationInstance records
    uint billboards_index;        // 20 SpriteInstance output (playback)
    uint sprites_index;           // 24 recorded SpriteInstance records
    uint shape_frames_index;      // 28 ShapeFrame records
    uint emitters_index;          // 32 AnimationEmitter records
    uint boxes_index;             // 36 BoundsBox output (bounds)
};

// Ribbon playback: 28 bytes.
struct RibbonDataPush {
    uint instance_count;          // 0
    uint ribbon_count;            // 4 ribbons to process
    uint offsets_index;           // 8 running ribbon totals per instance
    uint instances_index;         // 12 AnimationInstance records
    uint ribbons_index;           // 16 recorded RibbonInstance records
    uint output_index;            // 20 RibbonInstance output
    uint properties_index;        // 24 RibbonProperty records
};

// Ribbon bounds: 24 bytes.
struct RibbonBoundsPush {
    uint ribbon_count;            // 0
    uint instances_index;         // 4
    uint ribbons_index;           // 8 recorded RibbonInstance records
    uint segments_index;          // 12 RibbonSegment records
    uint properties_index;        // 16 RibbonProperty records
    uint boxes_index;             // 20 BoundsBox output
};

// Sprite-sheet alpha correction: 20 bytes.
struct ImageProcessPush {
    uint offset_x;                // 0 of the frame in the sheet
    uint offset_y;                // 4
    uint color_option;            // 8 0 full colour, 1 one colour alpha, 2 grey scale; 0x100 clear outside
    uint source_index;            // 12 the frame, sampled texture array
    uint sheet_index;             // 16 storage image, RGBA8
};

// ---------------------------------------------------------------------------
// Helpers

const float FYR_SIZE_SCALE = 511.984375;
const float FYR_INTENSITY_SCALE = 255.9921875;
const float FYR_BIG = 3.402823466e+38;  // the largest float

vec4 fyr_unpack_quaternion(uint xy, uint zw) {
    return vec4(unpackSnorm2x16(xy), unpackSnorm2x16(zw));
}

// Rotates v by the unit quaternion q.
vec3 fyr_rotate(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}

// The texture array a sprite-data billboard samples: the sprite-data shape
// image, or the preview set's atlas when the playback has none.
uint fyr_billboard_shapes(uint shape_array_index, uint atlas_index) {
    return shape_array_index != 0xFFFFFFFFu ? shape_array_index : atlas_index;
}

// A texel of layer `layer` of a texture array.
vec4 fyr_sample_array(uint texture_index, uint sampler_index, vec2 uv, float layer) {
    return texture(sampler2DArray(fyr_texture_arrays[nonuniformEXT(texture_index)],
                                  fyr_samplers[nonuniformEXT(sampler_index)]),
                   vec3(uv, layer));
}

vec4 fyr_sample_2d(uint texture_index, uint sampler_index, vec2 uv) {
    return texture(sampler2D(fyr_textures[nonuniformEXT(texture_index)], fyr_samplers[nonuniformEXT(sampler_index)]),
                   uv);
}

// The colour of a ramp row at position t (0 to 1): layers of 256 x 256, one
// row per ramp, 256 texels along the row.
vec4 fyr_sample_ramp(uint texture_index, uint sampler_index, uint layer, uint row, float t) {
    vec2 uv = vec2((clamp(t, 0.0, 1.0) * 255.0 + 0.5) / 256.0, (float(row) + 0.5) / 256.0);
    return fyr_sample_array(texture_index, sampler_index, uv, float(layer));
}

float fyr_luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// How much of a texel a shape covers: its alpha hardened by the sharpness
// (0 leaves the edge soft; towards 1 the edge closes on half alpha).
float fyr_coverage(float shape_alpha, float sharpness) {
    return clamp((shape_alpha - 0.5 * sharpness) / max(1.0 - sharpness, 1.0e-3), 0.0, 1.0);
}

// What a particle sprite, ribbon or sprite-data billboard writes for the
// premultiplied blend: the shape texel tinted by the colour, its alpha
// (coverage times the colour's alpha, the curved alpha) premultiplied into
// the colour. The written alpha is that alpha times the blend factor (the
// colour ramp's alpha), so that a factor of 0 adds the colour to what is
// behind and 1 covers it. The ramp's alpha is never an opacity.
vec4 fyr_shade_sprite(vec4 texel, vec4 color, float sharpness, float blend) {
    float alpha = fyr_coverage(texel.a, sharpness) * color.a;
    return vec4(texel.rgb * color.rgb * alpha, alpha * blend);
}

// The two triangles of a quad: corner (0..1, 0..1) of vertex 0 to 5.
vec2 fyr_quad_corner(int vertex_index) {
    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                                    vec2(0.0, 1.0));
    return corners[vertex_index % 6];
}

// Two signed 16-bit integers as floats, low half first (what a vertex
// attribute of format R16G16_SSCALED reads).
vec2 fyr_unpack_sscaled2x16(uint word) { return vec2(float(int(word << 16) >> 16), float(int(word) >> 16)); }

// Corner (0..1, 0..1) of vertex 0 to 3 of an indexed sprite quad; its index
// pattern 0, 1, 2, 1, 3, 2 makes the triangles of fyr_quad_corner's six
// vertices, in the same order.
vec2 fyr_indexed_quad_corner(int vertex_index) {
    return vec2(float(vertex_index & 1), float((vertex_index >> 1) & 1));
}

// The camera position of a view matrix.
vec3 fyr_camera_position(mat4 view) { return -(transpose(mat3(view)) * view[3].xyz); }

// World position of corner (0..1, 0..1) of a sprite quad. Billboard option 0
// faces the camera, rolled by the quaternion's turn about the view axis; 1
// and 3 orient the quad by the quaternion in 3D; 2 stands it along the
// alignment vector, stretched by (1 + stretch). The image handle moves the
// quad by that many sprite sizes from its centre.
vec3 fyr_billboard_corner(mat4 view, vec3 position, vec4 q, vec2 size, vec3 alignment, float stretch, uint option,
                          vec2 corner, vec2 handle) {
    vec2 local = (corner - vec2(0.5) - handle) * size;
    vec3 right = vec3(view[0][0], view[1][0], view[2][0]);
    vec3 up = vec3(view[0][1], view[1][1], view[2][1]);
    option &= 3u;
    if (option == 1u || option == 3u) {
        right = fyr_rotate(q, vec3(1.0, 0.0, 0.0));
        up = fyr_rotate(q, vec3(0.0, 1.0, 0.0));
    } else if (option == 2u && dot(alignment, alignment) > 1.0e-8) {
        vec3 to_camera = fyr_camera_position(view) - position;
        up = normalize(alignment);
        vec3 side = cross(up, to_camera);
        if (dot(side, side) > 1.0e-12) right = normalize(side);
        local.y *= 1.0 + max(stretch, 0.0);
    } else {
        float angle = abs(q.z) + abs(q.w) > 1.0e-6 ? 2.0 * atan(q.z, q.w) : 0.0;
        float c = cos(angle), s = sin(angle);
        local = vec2(c * local.x - s * local.y, s * local.x + c * local.y);
    }
    return position + right * local.x + up * local.y;
}

#endif
