// Which properties apply to the current selection, and why not: the
// visibility predicates of the property registry's sections, groups and
// items, the reason table whose entries say in words what to change, and
// the open-property request that Editor::OpenProperty writes.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/properties/property_index.h"
#include "editor/properties/property_registry.h"

namespace fyr_editor {

// Indices into `property_reasons`; the registry's sections, groups and
// items name their reason by these.
enum PropertyReasonId : i32 {
    kReasonNone = 0,                 // placeholder: never shown for a real condition
    kReasonNoEffect = 1,
    kReasonNoEmitter = 2,
    kReasonNoPathEmitter = 3,
    kReasonNoRibbon = 4,
    kReasonNoPathRibbon = 5,
    kReasonEmitterSize = 6,
    kReasonOpenEnds = 7,
    kReasonFillArea = 8,
    kReasonSpawnOnGrid = 9,
    kReasonGridSpawnOff = 10,
    kReasonIcosphere = 11,
    kReasonEllipseOrCylinder = 12,
    kReasonLine = 13,
    kReasonLineOrPath = 14,
    kReasonNotPoint = 15,
    kReasonNotPointUnused = 16,
    kReasonNotInUse = 17,
    kReasonCameraAligned = 18,
    kReasonFreeAligned = 19,
    kReasonVectorAlignment = 20,
    kReasonSingle = 21,
    kReasonPath = 22,
    kReasonArcExtrusion = 23,
    kReasonLinearExtrusion = 24,
    kReasonRotationRange = 25,
    kReasonRotationCycle = 26,
    kReasonOtherEmitter = 27,
    kReasonSpawnOnRibbon = 28,
    kReasonFixedAngle = 29,
    kReasonEmpty = 30,
    kReasonSinusoidalRamp = 31,
    kReasonPathTrajectory = 32,
    kReasonNotPathTrajectory = 33,
    kReasonNoiseUnavailable = 34,
};
constexpr u32 kPropertyReasonCount = 35;

// One entry of the reason table. Both lengths count the terminator; an
// empty entry stays zero.
struct PropertyReason {
    fyr_str256 text;         // written to follow "because"
    fyr_str256 property_id;  // the item to change; empty when there is none
};

// The editor record's fields of this file (a base of the record).
struct PropertyAvailabilityState {
    fyr_vector property_reasons;  // PropertyReason, exactly kPropertyReasonCount
    // The property the "Properties" window opens next; id hash 0: none.
    PropertyIndexEntry open_property_request;
    // The last notification OpenProperty pushed, and which failure it told
    // (id hash and level mixed; 0 none): the same failure is not told again
    // while that notification is listed.
    i32 open_property_notice_id;
    u64 open_property_notice_key;
};

// The predicates (PropertyPredicate). Only HasEmissionPath, IsPathEmitter and
// IsPathRibbon accept a null emitter; the others are called only where a
// section or group has already required one.
bool AlwaysAvailable(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                     fyr_emitter_path *path);
bool IsEffectSelected(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                      fyr_emitter_path *path);
bool IsParticleEmitterSelected(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                               fyr_emitter_path *path);
bool IsEmitterOrRibbonSelected(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                               fyr_emitter_path *path);
bool HasRibbonPredicate(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                        fyr_emitter_path *path);
bool IsPathEmitter(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                   fyr_emitter_path *path);
bool IsPathRibbon(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                  fyr_emitter_path *path);
bool HasEmissionPath(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                     fyr_emitter_path *path);
bool HasEmissionArea(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                     fyr_emitter_path *path);
bool IsAreaEllipseOrCylinder(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                             fyr_emitter_path *path);
bool CanSpawnOnGrid(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                    fyr_emitter_path *path);
bool IsGridSpawnEnabled(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                        fyr_emitter_path *path);
bool IsIcosphereEmitter(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                        fyr_emitter_path *path);
bool IsClosedArea(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                  fyr_emitter_path *path);
bool HasEmissionDirection(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                          fyr_emitter_path *path);
bool IsLineOrPathEmitter(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                         fyr_emitter_path *path);
bool UsesPathAsTrajectory(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                          fyr_emitter_path *path);
bool IsNotPathTrajectory(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                         fyr_emitter_path *path);
bool HasEmitterSize(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                    fyr_emitter_path *path);
bool IsEllipseOrCylinder(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                         fyr_emitter_path *path);
bool IsLineEmitter(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                   fyr_emitter_path *path);
bool HasSpawnArea(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                  fyr_emitter_path *path);
bool IsOtherEmitterEmission(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                            fyr_emitter_path *path);
bool IsSpawnOnRibbonEmission(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                             fyr_emitter_path *path);
bool IsPairedEmission(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                      fyr_emitter_path *path);
bool IsSingleShotEmitter(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                         fyr_emitter_path *path);
bool IsNotFreeAligned(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                      fyr_emitter_path *path);
bool IsCameraAligned(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                     fyr_emitter_path *path);
bool IsFreeOrVectorAligned(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                           fyr_emitter_path *path);
bool UsesMotionRandomness(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                          fyr_emitter_path *path);
bool UsesNoiseOffset(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                     fyr_emitter_path *path);
bool IsFixedAngleRibbon(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                        fyr_emitter_path *path);
bool HasArcExtrusion(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                     fyr_emitter_path *path);
bool HasLinearExtrusion(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                        fyr_emitter_path *path);
bool HasPathRotationRange(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                          fyr_emitter_path *path);
bool HasPathRotationCycle(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                          fyr_emitter_path *path);

}  // namespace fyr_editor
