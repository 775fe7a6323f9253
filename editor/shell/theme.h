// The editor's look: a dark grey theme with one orange accent, written into
// Dear ImGui's style at the base (unscaled) sizes.
#pragma once

namespace fyr_editor {

// The accent colour (red, green, blue).
inline constexpr float kAccentRed = 0.86f;
inline constexpr float kAccentGreen = 0.31f;
inline constexpr float kAccentBlue = 0.02f;

// Replaces the current context's style with the theme: every size that the
// DPI scaling multiplies is put back to its base value (the theme's own, or
// the toolkit's default for the sizes the theme leaves alone), so that
// scaling after it never compounds; then the theme's colours. Does not scale.
void ApplyTheme();

}  // namespace fyr_editor
