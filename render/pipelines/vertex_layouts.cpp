// The vertex layouts of the editor's pipelines as tables of bindings and
// attributes.
#include "render/pipelines/vertex_layouts.h"

namespace fyr_editor {
namespace {

// Vulkan format numbers.
constexpr u32 kR8G8B8Unorm = 23;
constexpr u32 kR8G8B8Snorm = 24;
constexpr u32 kR8G8B8A8Unorm = 37;
// A scaled format hands the shader the stored integer as a float of the same value: 256 arrives as
// 256.0, not as 1.0, so removing a fixed-point factor is left to the shader.
constexpr u32 kR16G16Sscaled = 80;
constexpr u32 kR16G16B16A16Unorm = 91;
constexpr u32 kR16G16B16A16Snorm = 92;
constexpr u32 kR32Uint = 98;
constexpr u32 kR32Sfloat = 100;
constexpr u32 kR32G32Sfloat = 103;
constexpr u32 kR32G32B32Sfloat = 106;
constexpr u32 kR32G32B32A32Sfloat = 109;

constexpr u32 kPerVertex = 0;
// The attributes step once per instance, so every vertex of one instance reads the same record.
constexpr u32 kPerInstance = 1;

// The stride must span the whole record, including bytes that no attribute reads, or each later
// record would be read from a shifted start.
struct Binding {
    u32 binding, stride, input_rate;
};
struct Attribute {
    u32 binding, location, format, offset;
};

// B and A must equal the number of rows written in the table. Too many rows do not compile, but
// missing ones are silently filled with zeros and would still be added as bindings or attributes.
template <u32 B, u32 A> struct Layout {
    Binding bindings[B];
    Attribute attributes[A];
};

// The table lengths come from the argument's type, so a new row needs only a new count in its
// table's type.
template <u32 B, u32 A> void Apply(vorn_pipeline_template *pipeline_template, const Layout<B, A> &layout) {
    for (const Binding &b : layout.bindings)
        vorn_AddVertexInputBindingDescription(pipeline_template, b.binding, b.stride, b.input_rate);
    for (const Attribute &a : layout.attributes)
        vorn_AddVertexAttribute(pipeline_template, a.binding, a.location, a.format, a.offset);
}

// Locations 3 and 5 read three of the four bytes of their word.
constexpr Layout<1, 8> kSpriteInstance = {{{0, 48, kPerInstance}},
                                          {{0, 0, kR32G32B32A32Sfloat, 0},
                                           {0, 1, kR16G16B16A16Snorm, 16},
                                           {0, 2, kR16G16Sscaled, 24},
                                           {0, 3, kR8G8B8Snorm, 28},
                                           {0, 4, kR16G16Sscaled, 32},
                                           {0, 5, kR8G8B8Unorm, 36},
                                           {0, 6, kR32Uint, 40},
                                           {0, 7, kR32Uint, 44}}};

constexpr Layout<1, 2> kWidgetVertex = {{{0, 16, kPerVertex}},
                                        {{0, 0, kR32G32B32Sfloat, 0}, {0, 1, kR8G8B8A8Unorm, 12}}};

// Locations run on from 5 to 6 across the two bindings because the shader sees one numbering,
// while offsets restart at 0. Bytes 36 to 39 and 52 to 55 of the vertex are not read, yet count in
// its stride of 56.
constexpr Layout<2, 9> kWidgetMesh = {{{0, 56, kPerVertex}, {1, 28, kPerInstance}},
                                      {{0, 0, kR32G32B32Sfloat, 0},
                                       {0, 1, kR8G8B8A8Unorm, 12},
                                       {0, 2, kR32G32B32Sfloat, 16},
                                       {0, 3, kR32G32Sfloat, 28},
                                       {0, 4, kR16G16B16A16Unorm, 40},
                                       {0, 5, kR32Uint, 48},
                                       {1, 6, kR32G32B32Sfloat, 0},
                                       {1, 7, kR8G8B8A8Unorm, 12},
                                       {1, 8, kR32G32B32Sfloat, 16}}};

// Nothing here varies per vertex, so the vertices of a segment can only be told apart by their
// vertex index.
constexpr Layout<1, 4> kWidgetLine = {{{0, 32, kPerInstance}},
                                      {{0, 0, kR32G32B32Sfloat, 0},
                                       {0, 1, kR32G32B32Sfloat, 12},
                                       {0, 2, kR8G8B8A8Unorm, 24},
                                       {0, 3, kR32Sfloat, 28}}};

// The fields fill the record without gaps: 12 + 4 + 8 + 4 + 4 = 32 bytes.
constexpr Layout<1, 5> kRibbonVertex = {{{0, 32, kPerVertex}},
                                        {{0, 0, kR32G32B32Sfloat, 0},
                                         {0, 1, kR32Uint, 12},
                                         {0, 2, kR32G32Sfloat, 16},
                                         {0, 3, kR32Uint, 24},
                                         {0, 4, kR32Uint, 28}}};

}  // namespace

void AddSpriteInstanceLayout(vorn_pipeline_template *pipeline_template) { Apply(pipeline_template, kSpriteInstance); }
void AddWidgetVertexLayout(vorn_pipeline_template *pipeline_template) { Apply(pipeline_template, kWidgetVertex); }
void AddWidgetMeshLayout(vorn_pipeline_template *pipeline_template) { Apply(pipeline_template, kWidgetMesh); }
void AddWidgetLineLayout(vorn_pipeline_template *pipeline_template) { Apply(pipeline_template, kWidgetLine); }
// Passed as a function pointer to the scene template builder, so its signature has to stay that of
// vorn_SetPipelineDisableVertexInput.
void AddRibbonVertexLayout(vorn_pipeline_template *pipeline_template) { Apply(pipeline_template, kRibbonVertex); }

}  // namespace fyr_editor
