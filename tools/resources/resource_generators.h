// Entries of "resources.pkg" that the build makes rather than copies: the
// preset library and the named window layouts. Each is made with the
// particle library (its memory must be initialised) and returned as the bytes
// of a package.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_tools {

// "preset_emitters.fyr": an effect library whose top-level effects are the
// preset categories "Trails", "Flares", "Basic", "Fire", "Paths" and
// "Ribbons", each holding its preset emitters. A new heap stream with the
// package image (the caller frees it), or null when it cannot be made.
fyr_stream *MakePresetLibraryPackage();

// "window_layouts.dat": a package with one entry per named arrangement of
// the editor's windows, "Modern" first. A new heap stream, or null.
fyr_stream *MakeWindowLayoutsPackage();

}  // namespace fyr_tools
