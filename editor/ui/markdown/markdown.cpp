#include "editor/ui/markdown/markdown.h"

namespace fyr_editor::ui {

void Markdown(const char *text, size_t size, const MarkdownConfig &config) {
    (void)config;
    if (text && size) ImGui::TextWrapped("%.*s", (int)size, text);
}

void MarkdownDefaultFormat(const MarkdownFormatInfo &, bool) {}

void MarkdownDefaultTooltip(MarkdownTooltipData) {}

}  // namespace fyr_editor::ui
