// A plain-text description of a compiled frame graph: its levels, waves and
// queue batches, pass groups with their uses and barriers, and transient
// lifetimes. Tests compare it with stored text, so that any change in what
// compilation decides shows as a readable difference.
#pragma once

#include <vorn_vulkan/vorn.h>

#include <string>

namespace vorn_test {

std::string dump_frame_graph(vorn_frame_graph *graph);

}  // namespace vorn_test
