// Sprite data in tests: an emitter that spawns steadily, as the sprite data
// tests record it, and the lines of a sprite data text. Free of the test
// framework.
#pragma once

#include <string>
#include <vector>

#include <sparkweave/sparkweave.h>

#include "effect_tree.h"

namespace fyr_test {

// Makes the particle emitter an enabled one that records into the first
// animation manager slot and spawns `amount` particles a second, each living
// `life` ms, at velocity 2; then brings its flags and the library's compiled
// graphs up to date.
inline void make_steady_emitter(fyr_effect_descriptor *emitter, f32 amount = 1200.0f, f32 life = 300.0f) {
    emitter->option_flags |= FYR_OPTION_ENABLED;
    fyr__get_emitter_settings(emitter)->animation_manager_slot = 0;
    set_nodes(graph_of(emitter, FYR_GRAPH_BASE_AMOUNT), {{0.0f, amount}});
    set_nodes(graph_of(emitter, FYR_GRAPH_BASE_LIFE), {{0.0f, life}});
    set_nodes(graph_of(emitter, FYR_GRAPH_BASE_VELOCITY), {{0.0f, 2.0f}});
    fyr__update_emitter_flags(emitter);
    fyr__update_emitter_runtime_flags(emitter);
    fyr__update_emitter_max_life(emitter);
    fyr__compile_library_graphs(emitter->library);
}

// The lines of a text, without their line feeds; text after the last line
// feed is left out.
inline std::vector<std::string> text_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// How many of the lines are exactly `line`.
inline u32 count_lines(const std::vector<std::string> &lines, const std::string &line) {
    u32 n = 0;
    for (const std::string &l : lines) n += l == line;
    return n;
}

// The value of the first "key=..." line at or after `from`; empty when there
// is none.
inline std::string value_after(const std::vector<std::string> &lines, size_t from, const std::string &key) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].compare(0, key.size() + 1, key + "=") == 0) return lines[i].substr(key.size() + 1);
    return std::string();
}

}  // namespace fyr_test
