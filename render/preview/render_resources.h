// Making and freeing the long-lived GPU objects of the previews (the records
// are in render_sets.h): the particle render-resource sets with their "fyr
// uniform" (written through camera_maths.h), the graph lookup buffers, the
// ribbon staging buffers, what the editor makes once after its pipelines
// (editor_layers.cpp), and the draw of a set's particle layer
// (particle_layer_draw.cpp). The editor decides when
// they are made and freed (editor/preview/).
//
// Nothing here checks the renderer's creations: a buffer, layer or image that
// could not be made is a null pointer or an empty handle in its record (the
// renderer reports it), and whatever is made from it later is skipped rather
// than dereferenced. Main thread only.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/preview/camera_maths.h"
#include "render/preview/render_sets.h"

namespace fyr_editor {

// Bytes of a sprite instance, in the sets' layers and the billboard layers.
constexpr u64 kSpriteInstanceSize = 48;
// Updates per second of a set's timer.
constexpr f64 kSetTimerRate = 60.0;
// The cameras of the sets look with this vertical field of view (degrees).
constexpr f32 kSetCameraFov = 60.0f;
// The compute object of a set's ribbon shader.
constexpr const char *kRibbonComputeName = "ribbon_emitters";
constexpr const char *kParticleLayerName = "Sparkweave Layer";
constexpr const char *kFyrUniformName = "fyr uniform";

// --- Sets ---------------------------------------------------------------------

// The five shaders every render-resource set draws with.
struct ParticleShaders {
    vorn_handle sprite_vertex;    // "fyr_vertex.spv"
    vorn_handle sprite_fragment;  // "fyr_frag.spv"
    vorn_handle ribbon_vertex;    // "fyr_ribbon_vert.spv"
    vorn_handle ribbon_fragment;  // "fyr_ribbon_frag.spv"
    vorn_handle ribbon_compute;   // "fyr_ribbon_comp.spv"
};
// Loads them from the resources package (fragment before vertex, the ribbon
// compute last); one that cannot be loaded stays the empty handle. The sets
// made from them share them, so they are loaded once.
ParticleShaders LoadParticleShaders(vorn_device *device);

// Builds one render-resource set on `ctx` from the five shaders (loaded once
// by the caller and shared by every set): uniform buffer, timer, camera,
// first uniform fill, frustum planes, shaders, target size, sprite pipeline,
// layer and its buffer indices, sampler, image-data and emitter-data buffers
// with their indices, execution timeline, ribbon compute and ribbon pipeline.
void CreateParticleRenderResources(vorn_context *ctx, ParticleRenderResources *set, vorn_handle sprite_vertex,
                                   vorn_handle sprite_fragment, vorn_handle ribbon_vertex, vorn_handle ribbon_fragment,
                                   vorn_handle ribbon_compute);
// Frees what CreateParticleRenderResources made for the set on the
// device, and the shape and colour-ramp images and collections the uploads
// gave it, but not its five shaders: every set holds the same ones, and the
// caller frees them once, after every set that uses them is gone. The record
// is zero-filled afterwards. The device must be done with all of it (wait for
// it to be idle). Handles another set shares (the import library set draws
// through the preview set's layer and uniform buffer) are freed by whichever
// set goes first; the other finds them gone.
void FreeParticleRenderResources(vorn_device *device, ParticleRenderResources *set);

// The layer draw of the preview, import and preset passes: binds the device
// buffer of the set layer's current frame as vertex buffer 0, then for each
// draw of the layer this frame sets the layer's viewport and scissor, binds
// the draw's pipeline for the pass (a draw without one is skipped; a pipeline
// is bound only when it changes), writes the set's indices into the draw's
// 32-byte particle push block (ParticlePushConstants: the previous frame's
// layer buffer at byte 20, this frame's at byte 24, this frame's "fyr
// uniform" at byte 28), sends it and draws the draw's sprites with the set's
// quad indices: six indices (two triangles over four vertices) per sprite,
// in indexed draws of at most kSpritesPerIndexedDraw sprites whose vertex
// offset is four times their first sprite; one instance each, not an
// instance per sprite. Nothing is drawn for a set whose layer, layer buffer,
// uniform buffer, quad indices or storage buffers were never made (their
// indices would point the shaders outside the bindless set).
void DrawParticleLayer(vorn_command_list *list, ParticleRenderResources *set);
// Copies blocks of sprites into `layer`'s instances, one draw with
// `pipeline` per block in block order, so that a later block is drawn over
// the earlier ones whatever their depth order.
void DrawSpriteBlocks(vorn_layer *layer, vorn_pipeline_template *pipeline, fyr_sprite_instance *const *sprites,
                      const u32 *counts, u32 block_count);

// --- Graph lookup buffers -------------------------------------------------------

// Two device-local storage buffers of 48000 bytes with their storage-buffer
// indices, and both flags 1. Nothing is made without a context.
void CreateGraphLookupBuffers(vorn_context *ctx, GraphLookupBuffers *lookup);
// Gives back the indices and frees the buffers; zero-fills the record.
void FreeGraphLookupBuffers(vorn_device *device, GraphLookupBuffers *lookup);

// --- Ribbon staging buffers ---------------------------------------------------

// The geometry counts of a one-segment ribbon, then six host-visible staging
// buffers (segments, instances and emitter records for each frame in
// flight) sized for the ribbons of every stage that exists now. Without a
// context only the counts are set.
void CreateRibbonStagingBuffers(vorn_context *ctx, RibbonStagingBuffers *staging);
// Frees the six buffers; zero-fills the record.
void FreeRibbonStagingBuffers(RibbonStagingBuffers *staging);

// --- What the editor makes once after its pipelines (Editor::CreateLayers) ------

// The 16 x 16 checker of the default shape image and its name.
constexpr u32 kDefaultShapeImageSize = 16;
constexpr const char *kDefaultShapeImageName = "default_shape";
// Image flags of the default shape image: device local, sampled, transfer
// source and destination, full mip chain.
constexpr u32 kDefaultShapeImageFlags = 0x1189;
// Instances of the two billboard layers.
constexpr u32 kBillboardLayerCapacity = 100000;
// Each frame-in-flight arena of the export context's graphs: 4 MiB.
constexpr u64 kExportGraphAllocationSize = 0x400000;
// Bytes per frame in flight of the widget buffers.
constexpr u64 kWidgetVertexBytes = 262144;    // 16384 vertices of 16 bytes
constexpr u64 kWidgetIndexBytes = 262144;     // 65536 32-bit indices
constexpr u64 kWidgetInstanceBytes = 114688;  // 4096 instances of 28 bytes
constexpr u64 kWidgetSegmentBytes = 262144;   // 8192 segments of 32 bytes
// The widget mesh layer: 28-byte instances of one sphere.
constexpr u64 kWidgetMeshInstanceSize = 28;
constexpr u32 kWidgetSphereRings = 8;
constexpr u32 kWidgetSphereSectors = 8;
constexpr f32 kWidgetSphereRadius = 1.0f;
// Start values of the sprite-sheet and sprite-data members.
constexpr f32 kSpriteSheetFrameSide = 256.0f;
constexpr u32 kSpriteDataFrameStart = 32;

// The default shape image's pixels: R8G8B8A8 rows top to bottom, a two by two
// checker of 8 x 8 squares, white in the top-left and bottom-right squares,
// grey (136, 136, 136, 255) in the other two.
void FillDefaultShapePixels(u8 (&pixels)[kDefaultShapeImageSize * kDefaultShapeImageSize * 4]);
// The default shape image made from those pixels (an empty handle without a
// device) and its sampled-image index (2D textures).
void CreateDefaultShapeImage(vorn_device *device, vorn_handle *image, u32 *image_index);
// A region through which the interface shows a render target: it shows
// nothing until the main frame graph writes a target's index into it; its
// sampler is `sampler_index`.
void NewTargetRegion(vorn_atlas_region *region, u32 sampler_index);
// The headless context of exports and bounds measurement (null without a
// device) and its "Export Billboard Layer" into `billboard_layer`.
vorn_context *CreateExportContext(vorn_device *device, vorn_handle *billboard_layer);
// Host-visible widget buffers for each frame in flight; the counts zero.
void CreateWidgetGeometryBuffers(vorn_device *device, WidgetGeometryBuffers *widgets);
// "Widget Mesh Layer" with one white sphere; the layer keeps its own copy of
// the mesh.
void CreateWidgetMeshLayer(vorn_context *context, WidgetMesh *mesh);
// Frees the widget buffers at once; zero-fills the record.
void FreeWidgetGeometryBuffers(WidgetGeometryBuffers *widgets);
// Destroys the layer; empties the handle.
void FreeLayer(vorn_handle *layer);
// Frees the sets, then each shader they were built from once (the sets
// share them).
void FreeParticleRenderSets(vorn_device *device, ParticleRenderResources *const *sets, u32 set_count);

}  // namespace fyr_editor
