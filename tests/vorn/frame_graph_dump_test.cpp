// Text dumps of compiled fixture graphs compared with the expected text in
// tests/vorn/fixtures/graph_dumps/<name>.txt (lines starting with '#' there
// explain the expectations and are not compared). Each graph is declared
// through the public calls as an immediate graph with an arena of its own,
// compiled by vorn_EndFrameGraph and never executed: five on the shared
// headless context (one queue family on lavapipe) and one on a device with
// separate compute and transfer families.
#include <gtest/gtest.h>

#include <vorn_vulkan/graph/frame_graph.h>

#include <fstream>
#include <sstream>

#include "support/graph_dump.h"
#include "support/graph_passes.h"
#include "support/test_device.h"
#include "support/two_family_device.h"

namespace {

constexpr u32 kRgba8 = 37;  // R8G8B8A8_UNORM
constexpr u32 kDepth = VORN_DEVICE_DEPTH_FORMAT;
constexpr u8 kMultisampled = VORN_IMAGE_RESOURCE_MULTISAMPLED;

// --- Declaring ---

// Passes with a task that records nothing; each must be declared.
using vorn_test::resource_list;
void render(const char *name, const resource_list &inputs, const resource_list &outputs) {
    ASSERT_NE(vorn_test::render(name, inputs, outputs), nullptr);
}
void compute(const char *name, const resource_list &inputs, const resource_list &outputs) {
    ASSERT_NE(vorn_test::compute(name, inputs, outputs), nullptr);
}
void transfer(const char *name, const resource_list &inputs, const resource_list &outputs) {
    ASSERT_NE(vorn_test::pass(VORN_PASS_QUEUE_TRANSFER, name, inputs, outputs), nullptr);
}

vorn_resource_node *essential(vorn_resource_node *node) {
    vorn_FlagResourceAsEssential(node);
    return node;
}
vorn_resource_node *buffer(const char *name, u32 flags = 0) {
    vorn_buffer_resource_info info = {flags, 4096};
    return vorn_AddTransientBufferResource(name, &info);
}
vorn_resource_node *image(const char *name, u32 format = kRgba8, u8 flags = 0) {
    vorn_image_resource_info info = {format, flags, 64, 64, 1, 1};
    return vorn_AddTransientImageResource(name, &info);
}

// --- Fixtures on one queue family ---

// Depth prepass, a colour pass testing against that depth read-only, a
// compute post-process into a storage image, a final pass into an essential
// target.
void deferred() {
    vorn_resource_node *depth = image("depth", kDepth), *gbuffer = image("gbuffer"), *post = image("post");
    vorn_resource_node *final = essential(image("final"));
    render("depth prepass", {}, {depth});
    render("colour", {depth}, {depth, gbuffer});  // written and read before: attached read-only
    compute("post-process", {gbuffer}, {post});
    render("final", {post}, {final});
}

// A particle buffer written by compute, drawn from as vertices, then written
// again by a second compute pass (a second version).
void simulation() {
    vorn_resource_node *particles = buffer("particles", VORN_BUFFER_RESOURCE_VERTEX);
    vorn_resource_node *frame = essential(image("frame"));
    compute("simulate", {}, {particles});
    render("draw", {particles}, {frame});
    compute("advance", {}, {particles});
}

// The last level runs graphics and compute side by side: a "Sync Pass" follows.
void sync_pass() {
    vorn_resource_node *seeds = buffer("seeds"), *colour = essential(image("colour"));
    vorn_resource_node *forces = essential(buffer("forces"));
    compute("prepare", {}, {seeds});
    render("scene", {seeds}, {colour});
    compute("physics", {seeds}, {forces});
}

// Two render passes into one multisampled colour target, its resolve target
// and a multisampled depth image share a group; a later pass samples the
// resolved image.
void multisampled() {
    vorn_resource_node *msaa = essential(image("msaa", kRgba8, kMultisampled)), *resolved = image("resolved");
    vorn_resource_node *depth = essential(image("depth", kDepth, kMultisampled));
    vorn_resource_node *output = essential(image("output"));
    render("opaque", {}, {msaa, resolved, depth});
    render("transparent", {}, {msaa, resolved, depth});
    render("tonemap", {resolved}, {output});
}

// Transients whose lives do not overlap in one wave and queue: a buffer born
// after another died waits for its last accesses; images are kept apart.
void aliasing() {
    vorn_resource_node *scratch = buffer("scratch"), *mask = image("mask");
    vorn_resource_node *lines = essential(buffer("lines")), *picture = essential(image("picture"));
    compute("fill", {}, {scratch});
    compute("reduce", {scratch}, {mask});
    render("shade", {mask}, {lines, picture});
}

struct fixture {
    const char *name;
    void (*declare)();
};

const fixture kFixtures[] = {
    {"deferred", deferred},           {"simulation", simulation}, {"sync_pass", sync_pass},
    {"multisampled", multisampled}, {"aliasing", aliasing},
};

// --- Expected text ---

// The expected dump of a fixture, without its comment lines.
std::string expected_dump(const std::string &name) {
    const std::string path = std::string(VORN_TEST_FIXTURES) + "/graph_dumps/" + name + ".txt";
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    std::string text, line;
    while (std::getline(file, line))
        if (line.empty() || line[0] != '#') text += line + "\n";
    return text;
}

std::string compile_and_dump(vorn_context *context, const fixture &f) {
    EXPECT_EQ(vorn_BeginImmediateFrameGraph(context, f.name, nullptr), 1);
    f.declare();
    std::string dump = vorn_test::dump_frame_graph(vorn_EndFrameGraph());
    vorn__cleanup_frame_graph_builder();
    return dump;
}

TEST(FrameGraphDump, FixtureGraphsCompileAsExpected) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    for (const fixture &f : kFixtures) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(compile_and_dump(context, f), expected_dump(f.name));
    }
}

// --- Two queue families ---

// Graphics writes a buffer and an image; compute reads the buffer on its own
// family and a transfer pass copies the compute result and the image on the
// transfer family, while graphics goes on beside them and finally writes the
// buffer again after the compute read.
void two_families() {
    vorn_resource_node *data = buffer("data"), *picture = image("picture"), *sums = buffer("sums");
    vorn_resource_node *shown = image("shown"), *copy = essential(buffer("copy"));
    vorn_resource_node *final = essential(image("final"));
    render("draw", {}, {data, picture});
    compute("sum", {data}, {sums});
    render("show", {picture}, {shown});
    transfer("copy out", {sums, picture}, {copy});
    render("finish", {shown}, {final});
    render("rewrite", {}, {data});
}

TEST(FrameGraphDump, AGraphOnThreeFamiliesMovesItsResourcesBetweenThem) {
    vorn_device *device = vorn_test::make_two_family_device();
    ASSERT_NE(device, nullptr);
    vorn_context *context = vorn_test::make_two_family_context(device);
    if (context) {
        EXPECT_EQ(compile_and_dump(context, {"two_families", two_families}), expected_dump("two_families"));
        vorn_DestroyContext(context);
    }
    EXPECT_NE(context, nullptr);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
    vorn_DestroyDevice(device);
}

}  // namespace
