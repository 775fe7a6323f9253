// The editor's own widgets on top of the toolkit: layout helpers, framed
// group panels, section headers with an icon in place of the arrow, and an
// angle drag with a small dial. Free functions in the toolkit's style: call
// them between NewFrame and Render on the main thread; they act on the
// current window, keep no state of their own (the toolkit keeps what it
// keeps by widget id) and return what the user changed this frame. They know
// nothing of the editor record.
#pragma once

#include <imgui.h>

namespace fyr_widgets {

// Moves the cursor right so that an item `item_width` wide sits at
// `alignment` of the free width (0 left, 0.5 centred, 1 right). An item wider
// than the free width leaves the cursor where it is.
void AlignNextItem(float item_width, float alignment);

// A faint rounded frame round the widgets drawn between the begin and the end
// call (size.x < 0: the available width). Pairs nest like toolkit groups;
// inside, items are (panel width - frame height) wide by default, and the end
// call gives the window back its content region exactly.
void BeginGroupPanel(const ImVec2 &size);
void EndGroupPanel();
// The same with a title line; the frame's top edge runs through the middle of
// the title.
void BeginTitledGroupPanel(const ImVec2 &size, const char *format, ...) IM_FMTARGS(2);
void EndTitledGroupPanel();

// A framed collapsing header that draws `icon` (UTF-8 text, normally one
// glyph of the icon font) where the toolkit draws its arrow. True while open.
bool DrawCollapsingHeader(const char *label, ImGuiTreeNodeFlags flags, const char *icon);
// The tree node behind it: lays out, hit-tests, opens and closes like the
// toolkit's framed tree node, with the icon in place of the arrow.
// `label_end` null: the label ends at "##".
bool IconTreeNodeBehavior(ImGuiID id, ImGuiTreeNodeFlags flags, const char *icon, const char *label,
                          const char *label_end);

// The dial DragAngle draws at the right end of its frame.
enum AngleDialStyle : int {
    kAngleDialNone = 0,
    kAngleDialPointer = 1,          // a pointer at the angle
    kAngleDialArc = 2,              // an arc as wide as the angle (a spread)
    kAngleDialSpinningPointer = 3,  // a pointer turning at the rate the angle gives
};

// Degrees per radian as the editor converts them.
constexpr float kDegreesPerRadian = 360.0f / 6.2831855f;

// Drags and a slider that keep typed values (Ctrl+click or double-click,
// then text) to [minimum, maximum] as they keep dragged ones, wherever
// minimum < maximum; a typed value that is not a number becomes the minimum.
// Without a range (minimum >= maximum) nothing is clamped and a typed value
// that is not finite changes nothing. Format null: "%.3f". The unsigned drag
// with minimum >= maximum keeps to 0 to 4294967295; a typed negative number
// is below the minimum. True when the value changed this frame.
bool DragFloatClamped(const char *label, float *value, float speed, float minimum, float maximum, const char *format);
// The same over `components` (1 to 4) consecutive floats, as one row of boxes.
bool DragFloatNClamped(const char *label, float *values, int components, float speed, float minimum, float maximum,
                       const char *format);
bool SliderFloatClamped(const char *label, float *value, float minimum, float maximum, const char *format);
bool DragUIntClamped(const char *label, unsigned int *value, float speed, unsigned int minimum, unsigned int maximum);
// Integer drag and slider that always have a range: dragged and typed values
// keep to [minimum, maximum], a maximum below the minimum counting as the
// minimum (a range of one value keeps to that value). A typed number past
// the ends of int is below or above the range, not wrapped round. Shown
// as "%d" shows it.
bool DragIntClamped(const char *label, int *value, float speed, int minimum, int maximum);
bool SliderIntClamped(const char *label, int *value, int minimum, int maximum);

// An angle kept in radians, edited in degrees: the toolkit's float drag over
// degrees (`speed` degrees per pixel), dragged and typed values clamped to
// [min_degrees, max_degrees] when min_degrees < max_degrees (a typed value
// that is not a number becomes min_degrees), format null: "%.0f deg". The
// value is written back on every call. `arc_offset` (radians) turns the arc
// of style 2; `spin_phase` is the caller's phase for style 3, advanced by
// spin_step x the angle. True when the value changed this frame.
bool DragAngle(const char *label, float *radians, float spin_step, float speed, float min_degrees,
               float max_degrees, const char *format, AngleDialStyle dial, float arc_offset, float *spin_phase);

}  // namespace fyr_widgets
