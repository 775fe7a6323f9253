// The insights reports and author notes: the graph tests every report rule
// uses, the reports of effects, particle emitters and ribbon emitters built
// in memory (whole reports against golden texts, and tables of the cases
// where a line must or must not appear), the default notes, and the Insights
// and Author Notes windows over a headless toolkit, including notes edited
// in the window, saved with the library and read back from the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../sparkweave/effect_tree.h"
#include "../sparkweave/test_files.h"
#include "editor/insights/insights_text.h"
#include "editor/library/effect_records.h"
#include "support/records_test.h"
#include "support/save_test.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::GraphIsUsed;
using fyr_editor::GraphVaries;

// The directory text ends in a slash because Golden only adds the bare name and ".md": "ribbon"
// becomes ".../editor/insights/ribbon.md".
const std::string kGoldens = std::string(FYR_TEST_DATA_DIR) + "/editor/insights/";

// The golden text of `name`; with FYR_UPDATE_GOLDENS set, `actual` is
// written as the new golden first.
std::string Golden(const std::string &name, const std::string &actual) {
    // Any value of the variable turns the update on, even an empty one, as only its presence is
    // checked. The golden is then read back from disk, so in an updating run a report is compared
    // with itself. Only the checks written out in the tests still say anything about the text in
    // such a run.
    const std::string path = kGoldens + name + ".md";
    if (getenv("FYR_UPDATE_GOLDENS")) fyr_test::write_file(path, actual);
    return fyr_test::read_file(path);
}

// Casts away const because the lookup hands out a read-only graph while the tests write nodes,
// flags and oscillator values into it. The result can be null when the item has no graph of that
// type.
fyr_graph *GraphOf(fyr_effect_descriptor *item, u32 type) {
    return const_cast<fyr_graph *>(fyr_editor::ItemGraphOfType(item, type));
}

// Each pair is a position and a value, so {{0, 1}, {1000, 0.5f}} is a graph that goes from 1 at 0
// to 0.5 at 1000.
void SetNodes(fyr_effect_descriptor *item, u32 type, std::initializer_list<std::pair<f32, f32>> nodes) {
    fyr_graph *graph = GraphOf(item, type);
    // ASSERT_NE returns from this helper only, so the calling setup goes on after a missing graph.
    // The type number in the message tells which graph it was.
    ASSERT_NE(graph, nullptr) << "graph type " << type;
    fyr_test::set_raw_nodes(graph, nodes);
}

// The stream's size counts one byte past the text, which is left out here: a size of 4 gives a
// string of 3 characters. The test for a size of 0 comes first because size - 1 would otherwise
// wrap round to a huge length.
std::string Text(const fyr_stream &stream) {
    return stream.data && stream.size ? std::string(stream.data, stream.size - 1) : std::string();
}

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The table keeps two questions apart. A graph varies when its value can change along its length.
// It is used when it has more than a lone node of 0, so two equal nodes of 0 are used without
// varying.
TEST(InsightsGraphTest, VariesAndUsedTables) {
    // This test has no fixture, so it sets up the memory itself before the first graph is made.
    // The shift gives 16,777,216.
    fyr_InitialiseMemory(16ull << 20);
    struct Case {
        const char *what;
        std::vector<std::pair<f32, f32>> nodes;
        u32 flags;
        f32 frequency, amplitude;
        bool varies, used;
    };
    // The oscillator rows show that frequency and amplitude count only with the enable flag set,
    // and that an amplitude of 0 leaves the graph flat even with the flag on. With the flag and 2
    // x 0.5, a single node is enough to vary.
    const Case cases[] = {
        {"no nodes", {}, 0, 0, 0, false, false},
        {"one node of 0", {{0, 0}}, 0, 0, 0, false, false},
        {"one node of 0.5", {{0, 0.5f}}, 0, 0, 0, false, true},
        {"two equal nodes of 0", {{0, 0}, {1, 0}}, 0, 0, 0, false, true},
        {"two different nodes", {{0, 1}, {1, 0.5f}}, 0, 0, 0, true, true},
        {"equal nodes, oscillator 2 x 0.5", {{0, 1}, {1, 1}}, FYR_GRAPH_ENABLE_OSCILLATOR, 2, 0.5f, true, true},
        {"equal nodes, oscillator amplitude 0", {{0, 1}, {1, 1}}, FYR_GRAPH_ENABLE_OSCILLATOR, 2, 0, false, true},
        {"one node, oscillator off", {{0, 1}}, 0, 2, 0.5f, false, true},
        {"one node, oscillator on", {{0, 1}}, FYR_GRAPH_ENABLE_OSCILLATOR, 2, 0.5f, true, true},
    };
    for (const Case &c : cases) {
        fyr_graph graph;
        fyr__init_graph(&graph, 8);
        // The last two pairs put both Bezier handles exactly on the node, so a graph with equal
        // nodes starts with no curve between them.
        for (auto [x, v] : c.nodes) fyr__insert_graph_node(&graph, x, v, 0, x, v, x, v);
        graph.flags = c.flags;
        graph.oscillator_frequency = c.frequency;
        graph.oscillator_amplitude = c.amplitude;
        EXPECT_EQ(GraphVaries(&graph), c.varies) << c.what;
        EXPECT_EQ(GraphIsUsed(&graph), c.used) << c.what;
        // A Bezier graph varies when a handle leaves its node's height.
        if (c.nodes.size() == 2 && !c.varies) {
            // Only two rows get here: the two equal nodes of 0, and the equal nodes with an
            // oscillator amplitude of 0. Raising the first node's right handle by 0.25, from 0 to
            // 0.25 or from 1 to 1.25, must count as variation although both nodes keep the same
            // value.
            graph.flags |= FYR_GRAPH_USE_BEZIER_SAMPLING;
            EXPECT_FALSE(GraphVaries(&graph)) << c.what << ", handles on their nodes";
            fyr__get_graph_node(&graph, 0)->right_y += 0.25f;
            EXPECT_TRUE(GraphVaries(&graph)) << c.what << ", a handle above its node";
        }
        // Each pass builds its own graph, so its nodes are released before the next one. The
        // checks above are EXPECTs, which do not leave the loop on a failure.
        fyr__free_graph_nodes(&graph);
    }
    // A missing graph is allowed and answers false to both questions, so a caller need not test
    // for null first.
    EXPECT_FALSE(GraphVaries(nullptr));
    EXPECT_FALSE(GraphIsUsed(nullptr));
}

// Gives each test an empty library that is also the editor's current one, and helpers that build
// small trees in it and return their reports as strings. Helpers that add emitters leave the
// library index alone, except NestedEffect, so tests rebuild it themselves after adding items.
class InsightsTest : public UiFrameTest {
protected:
    // The base set-up runs first because the editor is used right after it. The fixture and the
    // editor share one library pointer, so items made by the helpers are the ones the editor works
    // on.
    void SetUp() override {
        UiFrameTest::SetUp();
        editor->InitGraphLookupTables();
        library = fyr_CreateLibrary();
        editor->library = library;
    }
    // The text is copied into a string before the stream is freed. An item for which nothing is
    // written gives an empty string, which the folder and null checks rely on.
    std::string Report(fyr_effect_descriptor *item) {
        fyr_stream out = {};
        editor->WriteInsights(&out, item);
        const std::string text = Text(out);
        fyr__stream_free(&out);
        return text;
    }
    fyr_effect_descriptor *Effect(const char *name) { return fyr__add_effect(library, name); }
    // The emitter gets an effect of its own, named after it: "Spark" sits in "Spark Effect". The
    // emission type is written in every case, so a test that asks for none gets a point emitter
    // whatever a new emitter starts with.
    fyr_effect_descriptor *Emitter(const char *name, u32 emission_type = EmissionType_Point) {
        fyr_effect_descriptor *effect = Effect((std::string(name) + " Effect").c_str());
        fyr_effect_descriptor *emitter = fyr_test::add_particle_emitter(effect, name);
        fyr__get_emitter_properties(emitter)->emission_type = emission_type;
        return emitter;
    }
    // Uses the library's plain add call instead of the particle helper, and leaves the emitter as
    // it was made. The ribbon tests therefore also pin what an untouched emitter of this kind
    // reports, including its path settings.
    fyr_effect_descriptor *Ribbon(const char *name) {
        fyr_effect_descriptor *effect = Effect((std::string(name) + " Effect").c_str());
        return fyr__add_emitter(effect, name);
    }
    // Effect "Fire" with "Core" and "Sparks"; Sparks holds the sub-effect
    // "Embers" with the emitter "Glow".
    fyr_effect_descriptor *NestedEffect() {
        fyr_effect_descriptor *fire = Effect("Fire");
        fyr_test::add_particle_emitter(fire, "Core");
        fyr_effect_descriptor *sparks = fyr_test::add_particle_emitter(fire, "Sparks");
        fyr_effect_descriptor *embers = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
        fyr__set_descriptor_name(embers, "Embers");
        // The pointer returned by the add replaces the one made above, and Glow is added to that
        // one. Adding to the earlier pointer could miss the item that is in the tree.
        embers = fyr__add_sub_effect(sparks, embers);
        fyr_test::add_particle_emitter(embers, "Glow");
        // Rebuilt once, after the last item is in place, so that the index covers the whole tree
        // down to Glow.
        fyr__rebuild_library_index(library);
        return fire;
    }
    // The record is found through the descriptor's user data, not through its name or its position
    // in the tree.
    fyr_editor::EffectEditorRecord *Record(fyr_effect_descriptor *item) {
        return editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
    }

    fyr_effect_library *library = nullptr;
};

// One case of a table: a setup on a fresh item, and lines that must and
// must not be in its report.
struct ReportCase {
    // Names the case in failure messages, since all rows of a table run inside one test and share
    // the same line numbers.
    const char *what;
    std::function<void(fyr_effect_descriptor *)> setup;
    // Fragments searched for anywhere in the report. A leading newline ties one to the start of a
    // line, and a fragment that spans a heading and its first bullet also checks that nothing
    // stands between them.
    std::vector<std::string> present, absent;
};

// Uses EXPECT so that one run shows each fragment that fails, with the whole report beside it. An
// empty list checks nothing on its side.
void ExpectLines(const std::string &report, const ReportCase &c) {
    for (const std::string &line : c.present) EXPECT_TRUE(Has(report, line)) << c.what << ": missing\n" << line << "\n---\n" << report;
    for (const std::string &line : c.absent) EXPECT_FALSE(Has(report, line)) << c.what << ": unexpected\n" << line << "\n---\n" << report;
}

// The sentence that goes with a graph that varies. The effect table expects it for 1 then 0.5 and
// for an oscillating graph, and rejects it for a single node.
const char *kSeveralNodes = "There are several nodes on the graph";
const char *kGlobalLife = "  * [The global life](global_life) graph has been changed";

TEST_F(InsightsTest, EffectReportCases) {
    const ReportCase cases[] = {
        {"every graph at rest", [](fyr_effect_descriptor *) {}, {"## Test - Effect Insights\n"},
         {"## Global Graph Changes", "## Effect Transform Changes", "### Emitters In This Effect"}},
        {"global life at 0.5",
         [](fyr_effect_descriptor *e) { SetNodes(e, FYR_GRAPH_GLOBAL_LIFE, {{0, 0.5f}}); },
         {"\n## Global Graph Changes\n" + std::string(kGlobalLife)}, {kSeveralNodes}},
        {"global life 1 then 0.5",
         [](fyr_effect_descriptor *e) { SetNodes(e, FYR_GRAPH_GLOBAL_LIFE, {{0, 1}, {1000, 0.5f}}); },
         {std::string("be scaled by the values in this graph. ") + kSeveralNodes}, {}},
        {"oscillating global velocity",
         [](fyr_effect_descriptor *e) {
             // Both nodes are 1, so without the oscillator this graph would be flat. The amplitude
             // of 0.5 set below is what makes the sentence about several nodes appear.
             SetNodes(e, FYR_GRAPH_GLOBAL_VELOCITY, {{0, 1}, {1000, 1}});
             fyr_graph *g = GraphOf(e, FYR_GRAPH_GLOBAL_VELOCITY);
             g->flags |= FYR_GRAPH_ENABLE_OSCILLATOR;
             g->oscillator_frequency = 2.0f;
             g->oscillator_amplitude = 0.5f;
         },
         {"[The global velocity](global_velocity)", kSeveralNodes}, {}},
        {"uniform size, only the height changed",
         [](fyr_effect_descriptor *e) {
             // With uniform size on, the width graph stands for both axes. A change to the height
             // alone must therefore leave out the line and also the section heading, as nothing
             // else has changed.
             e->effect_flags |= FYR_EFFECT_GLOBAL_UNIFORM_SIZE;
             SetNodes(e, FYR_GRAPH_GLOBAL_HEIGHT, {{0, 2}});
         },
         {}, {"global_particle_size", "## Global Graph Changes"}},
        {"uniform size changed",
         [](fyr_effect_descriptor *e) {
             e->effect_flags |= FYR_EFFECT_GLOBAL_UNIFORM_SIZE;
             // The same graph that is reported as the global width when the axes are apart must be
             // named the global size here.
             SetNodes(e, FYR_GRAPH_GLOBAL_WIDTH, {{0, 2}});
         },
         {"\n  * [The global size](global_particle_size) graph has been changed"}, {"The global width"}},
        {"width and height apart",
         [](fyr_effect_descriptor *e) {
             // The flag is cleared explicitly so that the row does not depend on how a new effect
             // starts. Only the height gets a line, since the width graph is left at rest.
             e->effect_flags &= ~FYR_EFFECT_GLOBAL_UNIFORM_SIZE;
             SetNodes(e, FYR_GRAPH_GLOBAL_HEIGHT, {{0, 2}});
         },
         {"\n  * [The global height](global_particle_size) graph"}, {"The global width", "The global size"}},
        {"depth order, three lazy passes",
         [](fyr_effect_descriptor *e) {
             // The guaranteed flag is left off in this row, which selects the bubble sort wording
             // with the number of passes in it. The next row adds that flag and must get the
             // insertion sort sentence instead.
             e->effect_flags |= FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
             e->sort_passes = 3;
         },
         {"  * The effect is [ordered by depth](draw_order) so particle sprites will be drawn in depth order from the "
          "camera position. For extra performance particles will not be guaranteed to be in order each frame and use 3 "
          "sort passes each frame to order particles in a more lazy way using bubble sort.\n"},
         {}},
        {"depth order guaranteed",
         [](fyr_effect_descriptor *e) {
             e->effect_flags |= FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_GUARANTEED_DRAW_ORDER;
         },
         {"Particles will also be guaranteed to be in order each frame using an insertion sort algorithm.\n"},
         {"bubble sort"}},
        {"age order wins",
         [](fyr_effect_descriptor *e) {
             e->effect_flags |= FYR_EFFECT_DRAW_ORDER_BY_AGE | FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
         },
         {"[ordered by age](draw_order)"}, {"ordered by depth"}},
        {"loop and noise range",
         [](fyr_effect_descriptor *e) {
             e->loop_length = 2500.0f;
             // The expected fragment stops at "12.2", so it matches whether the value is printed
             // as 12.2 or as 12.25.
             e->noise_base_offset_range = 12.25f;
         },
         {"  * This effect is set to [loop over](effect_loop_length) it's graph data every 2500 milliseconds.\n",
          "  * The [base noise offset range](noise_base_offset_range) is set to 12.2"},
         {}},
        {"translated on y",
         [](fyr_effect_descriptor *e) { SetNodes(e, FYR_GRAPH_TRANSFORM_TRANSLATE_Y, {{0, 3}}); },
         {"\n## Effect Transform Changes\n\n  * [The effect translation y](effect_transform_translate_y) graph has been "
          "changed so the effect will be translated along the y axis. \n"},
         {"translation x"}},
    };
    for (const ReportCase &c : cases) {
        fyr_effect_descriptor *effect = Effect("Test");
        c.setup(effect);
        ExpectLines(Report(effect), c);
        // Removes the last entry, which relies on the new effect being at the end of the list and
        // on the setups adding none. The entry goes before the descriptor is freed, otherwise the
        // library would hold a pointer to freed memory.
        fyr__vector_erase<fyr_effect_descriptor *>(&library->effects, library->effects.count - 1);
        fyr__free_effect_descriptor(effect);
    }
}

TEST_F(InsightsTest, EffectListsEveryDescendantAndSubEffectsNameTheirRoot) {
    fyr_effect_descriptor *fire = NestedEffect();
    const std::string report = Report(fire);
    // The golden covers the whole text. The block below repeats the emitter list in the code, so
    // the two spaces of indent per level and the full path in each link stay checked even when
    // goldens are being rewritten.
    EXPECT_EQ(report, Golden("nested_effect", report));
    EXPECT_TRUE(Has(report,
                    "\n### Emitters In This Effect\nClick the links below to hightlight where the emitter in the "
                    "effect. To edit any emitter in the effect simply click it in the library list.\n"
                    "  * [Core](Fire/Core)\n"
                    "  * [Sparks](Fire/Sparks)\n"
                    "    * [Embers](Fire/Sparks/Embers)\n"
                    "      * [Glow](Fire/Sparks/Embers/Glow)\n"))
        << report;
    // A deleted emitter is no longer listed.
    fyr__hide_descriptor(fyr__descriptor_at(&fire->children, 0));
    // Hiding only takes Core out of the report. It keeps its place among the children, which is
    // why Sparks is still fetched at index 1 below.
    EXPECT_FALSE(Has(Report(fire), "[Core]"));

    fyr_effect_descriptor *embers = fyr__descriptor_at(&fyr__descriptor_at(&fire->children, 1)->children, 0);
    // The loop length gives this report a line before the sub effect paragraph, so the check below
    // can also cover the blank line between the two.
    embers->loop_length = 100.0f;
    const std::string sub = Report(embers);
    // Searching backwards from position 0 can only match at the very start, so the heading has to
    // be the first thing in the report.
    EXPECT_EQ(sub.rfind("## Embers - Sub Effect Insights\n", 0), 0u) << sub;
    EXPECT_TRUE(Has(sub, "every 100 milliseconds.\n\nThis effect is a sub effect")) << sub;
    // The parent is one step up and the root two: Embers is held by Sparks, which is in Fire. Both
    // names must appear, each in its own sentence.
    EXPECT_TRUE(Has(sub, "spawned by the parent emitter **(Sparks)** will") && Has(sub, "root effect **(Fire)**\n")) << sub;
    EXPECT_FALSE(Has(sub, "Global Graph Changes") || Has(sub, "Emitters In This Effect")) << sub;
}

TEST_F(InsightsTest, ParticleEmitterReportCases) {
    // Fragments used both as present and as absent lines, so the two kinds of row cannot drift
    // apart. They are matched byte for byte, and a reworded report needs the same change here and
    // in the goldens.
    const std::string kAreaSize = "[The area size](area_size)";
    const std::string kArc = "[arc size](property_arc_size) graph is used to resrict";
    const ReportCase cases[] = {
        {"point emitter", [](fyr_effect_descriptor *) {},
         {"This emitter uses [emission type](emission_type) point"},
         {kAreaSize, "[Fill area](fill_area)", "emission_direction", "## Emitter Attributes Overtime"}},
        {"area 10 x 20 x 0",
         [](fyr_effect_descriptor *e) {
             // One node in each of the three graphs lets the report name a fixed size. The depth
             // is set to 0 explicitly so that the printed 0.00 does not depend on a default.
             fyr__get_emitter_properties(e)->emission_type = EmissionType_Area;
             SetNodes(e, FYR_GRAPH_PROPERTY_EMITTER_WIDTH, {{0, 10}});
             SetNodes(e, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, {{0, 20}});
             SetNodes(e, FYR_GRAPH_PROPERTY_EMITTER_DEPTH, {{0, 0}});
         },
         {"[The area size](area_size) of the emitter is 10.00 x 20.00 x 0.00.\n"}, {}},
        {"area with a second width node",
         [](fyr_effect_descriptor *e) {
             // The second width node has the same value, so the graph does not vary, yet the size
             // line must go. The line depends on the number of nodes, not on whether the value
             // changes.
             fyr__get_emitter_properties(e)->emission_type = EmissionType_Area;
             SetNodes(e, FYR_GRAPH_PROPERTY_EMITTER_WIDTH, {{0, 10}, {1000, 10}});
             SetNodes(e, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, {{0, 20}});
             SetNodes(e, FYR_GRAPH_PROPERTY_EMITTER_DEPTH, {{0, 0}});
         },
         {}, {kAreaSize}},
        {"ellipse with the whole arc",
         [](fyr_effect_descriptor *e) {
             fyr__get_emitter_properties(e)->emission_type = EmissionType_Ellipse;
             // 360 covers the whole ellipse and restricts nothing, so the arc line stays out. The
             // next row uses 180 and must get that line, under the heading for attributes that
             // change over time.
             SetNodes(e, FYR_GRAPH_PROPERTY_ARC_SIZE, {{0, 360}});
         },
         {"ellipse so all particles"}, {kArc}},
        {"ellipse with half the arc",
         [](fyr_effect_descriptor *e) {
             fyr__get_emitter_properties(e)->emission_type = EmissionType_Ellipse;
             SetNodes(e, FYR_GRAPH_PROPERTY_ARC_SIZE, {{0, 180}});
         },
         {"\n## Emitter Attributes Overtime\n", kArc}, {}},
        {"single shot without a limit",
         [](fyr_effect_descriptor *e) {
             e->option_flags |= FYR_OPTION_SINGLE;
             fyr_emitter_properties *p = fyr__get_emitter_properties(e);
             // The amount of 7 is printed in the sentence. A variation of 0 suppresses its bullet,
             // and the limit of 0 brings in the clause about the single loop amount, so the row
             // sets all three and depends on no default.
             p->spawn_amount = 7;
             p->spawn_amount_variation = 0;
             p->single_shot_limit = 0;
         },
         {"\n## Spawn Options\nRather then spawn particles every frame continuously according to the [spawn "
          "rate](base_amount), this emitter will spawn 7 particle(s) immediately in the first frame only. The [amount "
          "to spawn](spawn_amount) is set here. Because the [single loop amount](single_shot_limit) is set to 0",
          "  * This emitter is set to [spawn](single) all of it's particles in one go"},
         {"[spawn amount variation](spawn_amount_variation)"}},
        {"finite with a steady rate",
         [](fyr_effect_descriptor *e) { SetNodes(e, FYR_GRAPH_BASE_AMOUNT, {{0, 0}}); },
         {"\n### Particle Spawn Rate\n\n### Particle Size\n"}, {"This is a finite emitter"}},
        {"finite with a falling rate",
         [](fyr_effect_descriptor *e) { SetNodes(e, FYR_GRAPH_BASE_AMOUNT, {{0, 40}, {750, 0}}); },
         {"When the emitter is first create it will spawn 40 particles per second and then after 750 milliseconds it "
          "will stop.\n"},
         {}},
        {"simplex noise without turbulance",
         [](fyr_effect_descriptor *e) {
             fyr__get_emitter_settings(e)->noise_algorithm = FYR_NOISE_SIMPLEX;
             // GraphIsUsed calls two nodes of 0 used, yet the noise section must stay out. A
             // chosen algorithm is not enough while the turbulence values are 0.
             SetNodes(e, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE, {{0, 0}, {1, 0}});
         },
         {}, {"### Particle Noise"}},
        {"no noise algorithm with turbulance",
         [](fyr_effect_descriptor *e) {
             // The reverse of the row above: the turbulence is 1, but there is no algorithm to
             // apply it to, so the section and its resolution line are both left out.
             fyr__get_emitter_settings(e)->noise_algorithm = FYR_NOISE_NONE;
             SetNodes(e, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE, {{0, 1}});
         },
         {}, {"### Particle Noise", "noise resolution"}},
        {"curl noise with turbulance",
         [](fyr_effect_descriptor *e) {
             fyr__get_emitter_settings(e)->noise_algorithm = FYR_NOISE_CURL;
             SetNodes(e, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE, {{0, 2}});
         },
         {"\n### Particle Noise\nThis emitter uses [curl noise](noise_algorithm)",
          "  * The [velocity turbulance](overtime_velocity_turbulance) is scaled consistently over the lifetime of the "
          "particles with a scale value of 2.00.\n"},
         {}},
        {"white noise with motion randomness",
         [](fyr_effect_descriptor *e) {
             // White noise is described in a section of its own, and the ordinary noise section
             // must not appear beside it. The variation graph's value of 3 is printed as 3.00
             // units per second.
             fyr__get_emitter_settings(e)->noise_algorithm = FYR_NOISE_WHITE;
             SetNodes(e, FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS, {{0, 1}});
             SetNodes(e, FYR_GRAPH_VARIATION_MOTION_RANDOMNESS, {{0, 3}});
         },
         {"\n### Particle Motion Randomness\nThis emitter uses [white noise](noise_algorithm)",
          "  * The particles have a [motion randomness variation](variation_motion_randomness) of 3.00 units per "
          "second.\n"},
         {"### Particle Noise"}},
        {"simplex noise with turbulance",
         [](fyr_effect_descriptor *e) {
             fyr__get_emitter_settings(e)->noise_algorithm = FYR_NOISE_SIMPLEX;
             SetNodes(e, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE, {{0, 1}});
         },
         {"\n### Particle Noise\nThis emitter uses [simplex noise](noise_algorithm)"}, {}},
        {"line with edge traversal and simplex noise",
         [](fyr_effect_descriptor *e) {
             // The algorithm and turbulence are those of the row before, where the noise section
             // appears. Here it must not, because the particles travel along the line. The kill
             // behaviour selects the wording about expiring at the end.
             fyr__get_emitter_properties(e)->emission_type = EmissionType_Line;
             e->property_flags |= FYR_PROPERTY_EDGE_TRAVERSAL;
             fyr__get_emitter_settings(e)->end_behaviour = FYR_END_BEHAVIOUR_KILL;
             fyr__get_emitter_settings(e)->noise_algorithm = FYR_NOISE_SIMPLEX;
             SetNodes(e, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE, {{0, 1}});
         },
         {"Line [Edge traversal](edge_traversal) is switched on and set to make the particle expire when it reaches "
          "the end of the line.\n"},
         {"### Particle Noise"}},
        {"billboard 0 with only a pitch spin",
         [](fyr_effect_descriptor *e) {
             // This row and the next set the same two pitch graphs and differ only in the
             // billboard option. The spin section appears for 1 and not for 0, so a used pitch
             // graph alone does not bring it in.
             fyr__get_emitter_gpu_data(e)->billboard_option = 0;
             SetNodes(e, FYR_GRAPH_BASE_PITCH_SPIN, {{0, 90}});
             SetNodes(e, FYR_GRAPH_OVERTIME_PITCH_SPIN, {{0, 1}});
         },
         {}, {"### Particle Spin"}},
        {"free aligned with a pitch spin",
         [](fyr_effect_descriptor *e) {
             fyr__get_emitter_gpu_data(e)->billboard_option = 1;
             SetNodes(e, FYR_GRAPH_BASE_PITCH_SPIN, {{0, 90}});
             SetNodes(e, FYR_GRAPH_OVERTIME_PITCH_SPIN, {{0, 1}});
         },
         {"\n### Particle Spin\n", "  * The particles have a [base pitch spin](base_spin) of  90.00 degrees per "
                                   "second.\n  * The spin is [scaled](overtime_spin) consistently"},
         {}},
        {"blend factor falling from 1 to 0",
         [](fyr_effect_descriptor *e) { SetNodes(e, FYR_GRAPH_OVERTIME_BLENDFACTOR, {{0, 1}, {1, 0}}); },
         {"from alpha blended to additive over the course of it's lifetime."}, {"from additive to alpha"}},
        {"blend factor rising",
         [](fyr_effect_descriptor *e) { SetNodes(e, FYR_GRAPH_OVERTIME_BLENDFACTOR, {{0, 0}, {1, 1}}); },
         {"from additive to alpha blended"}, {}},
        {"paired with a deleted emitter",
         [](fyr_effect_descriptor *e) {
             fyr__get_emitter_properties(e)->emission_type = EmissionType_OtherEmitter;
             // A hash that belongs to no emitter in the library. The report must treat it as no
             // choice made and still go on to the life factor line.
             fyr__get_emitter_properties(e)->paired_emitter_hash = 12345;
         },
         {"Currenty no emitter has been chosen to be [paired](paired_emitter) with.\n\n", "[Life Factor](factor_life)"},
         {}},
    };
    for (const ReportCase &c : cases) {
        // The emitters stay in the library from row to row, unlike the effects in the effect
        // table. The index is therefore rebuilt in each pass, before the setup changes the new
        // emitter.
        fyr_effect_descriptor *emitter = Emitter("Spark");
        fyr__rebuild_library_index(library);
        c.setup(emitter);
        ExpectLines(Report(emitter), c);
    }
}

TEST_F(InsightsTest, PathEmitterRotationStagger) {
    struct Case {
        f32 stagger;
        const char *line;
    };
    // The two rows select different sentences, for 0 and for anything staggered. Both expect the
    // number without decimals.
    const Case cases[] = {
        {0.0f, "  * [Rotation stagger](path_rotation_stagger) is set to 0 so all of paths set by"},
        {250.0f, "  * [Rotation stagger](path_rotation_stagger) is set to 250 so the emitter will stagger"},
    };
    for (const Case &c : cases) {
        fyr_effect_descriptor *emitter = Emitter("Trail", EmissionType_Path);
        fyr_emitter_path *path = fyr__get_emitter_path(emitter);
        // The emission type was written straight into the properties, so the emitter may have no
        // path yet. In that case one is added, and the value returned by the add is used to fetch
        // it from the library.
        if (!path) path = fyr__get_library_emitter_path(library, fyr__get_or_add_emitter_path(emitter));
        ASSERT_NE(path, nullptr);
        path->path_rotation_range = 30.0f;
        path->maximum_active_paths = 3;
        path->path_rotation_stagger = c.stagger;
        const std::string report = Report(emitter);
        EXPECT_TRUE(Has(report, c.line)) << report;
        EXPECT_TRUE(Has(report, "randomly rotate 3 paths")) << report;
    }
}

TEST_F(InsightsTest, WholeEmitterReportsMatchTheirGoldens) {
    // A default particle emitter, and a path emitter with most options on.
    fyr_effect_descriptor *spark = Emitter("Spark");
    fyr_effect_descriptor *trail = Emitter("Trail", EmissionType_Path);
    fyr_emitter_path *path = fyr__get_library_emitter_path(library, fyr__get_or_add_emitter_path(trail));
    // The settings from here to the yaw graph exist to bring many optional lines into one report.
    // Changing any of them can change the path_emitter golden, which then has to be written again.
    path->path_flags |= FYR_PATH_REVERSE_DIRECTION | FYR_PATH_ROTATION_RANGE_YAW_ONLY;
    path->path_rotation_range = 45.0f;
    path->path_extrusion_type = FYR_PATH_EXTRUSION_LINEAR;
    trail->property_flags |= FYR_PROPERTY_USE_PATH_AS_TRAJECTORY | FYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING;
    trail->option_flags |= FYR_OPTION_RELATIVE_POSITION;
    trail->loop_length = 3000.0f;
    trail->delay_spawning = 250.0f;
    fyr__get_emitter_properties(trail)->layer = 2;
    SetNodes(trail, FYR_GRAPH_PROPERTY_EXTRUSION, {{0, 0.5f}});
    // The life graph here and the heat response graph below get two different values each, so the
    // golden holds wording for graphs that vary as well as for the single-node ones.
    SetNodes(trail, FYR_GRAPH_BASE_LIFE, {{0, 1000}, {1000, 2000}});
    SetNodes(trail, FYR_GRAPH_OVERTIME_HEAT_RESPONSE, {{0, 1}, {1, 2}});
    SetNodes(trail, FYR_GRAPH_TRANSFORM_YAW, {{0, 10}});
    fyr_effect_descriptor *ribbon = Ribbon("Streak");
    fyr__rebuild_library_index(library);
    // The first entry spells out std::pair because the loop takes the element type from it. The
    // plain braces after it could not supply one.
    for (auto [name, item] : {std::pair{"point_emitter", spark}, {"path_emitter", trail}, {"ribbon", ribbon}}) {
        const std::string report = Report(item);
        EXPECT_EQ(report, Golden(name, report)) << name;
    }
}

TEST_F(InsightsTest, RibbonReportCases) {
    // The clip start and falling intensity rows open the section about changes over length without
    // getting their own line. The intensity line is expected for two rising nodes, but not for
    // falling ones and not for three nodes, even when these rise.
    const ReportCase cases[] = {
        {"ribbon without a path",
         [](fyr_effect_descriptor *r) { fyr__get_emitter_properties(r)->emission_type = EmissionType_Point; },
         {"## Ribbon Options"}, {"## Path Settings", "[emission type](r_emission_type)"}},
        {"ribbon along its path", [](fyr_effect_descriptor *) {},
         {"\n## Path Settings\n### Path Generation\n  * There are 32 nodes", "## Ribbon Options"}, {}},
        {"clip start held at 0.5",
         [](fyr_effect_descriptor *r) { SetNodes(r, FYR_GRAPH_OVERTIME_CLIP_START, {{0, 0.5f}}); },
         {"\n### Changes Over Length\n"}, {"[clip start](r_overtime_clip_start) graph trims"}},
        {"intensity rising along the length",
         [](fyr_effect_descriptor *r) { SetNodes(r, FYR_GRAPH_OVERLENGTH_INTENSITY, {{0, 0}, {1, 1}}); },
         {"  * The [intensity over length](r_overlength_intensity) graph scales"}, {}},
        {"intensity falling along the length",
         [](fyr_effect_descriptor *r) { SetNodes(r, FYR_GRAPH_OVERLENGTH_INTENSITY, {{0, 1}, {1, 0}}); },
         {"\n### Changes Over Length\n"}, {"[intensity over length]"}},
        {"intensity over three nodes",
         [](fyr_effect_descriptor *r) { SetNodes(r, FYR_GRAPH_OVERLENGTH_INTENSITY, {{0, 0}, {0.5f, 1}, {1, 2}}); },
         {}, {"[intensity over length]"}},
        {"overall scale 1, 1, 0.5",
         [](fyr_effect_descriptor *r) {
             // The scale ends lower than it starts, but with three nodes the report must claim
             // neither shrinking nor growing. The next row has only the two end values and must be
             // described as shrinking.
             SetNodes(r, FYR_GRAPH_OVERTIME_OVERALL_SCALE, {{0, 1}, {0.5f, 1}, {1, 0.5f}});
         },
         {}, {"to shrink the ribbon", "to grow the ribbon"}},
        {"overall scale shrinking",
         [](fyr_effect_descriptor *r) { SetNodes(r, FYR_GRAPH_OVERTIME_OVERALL_SCALE, {{0, 1}, {1, 0.5f}}); },
         {"is set to shrink the ribbon over it's lifetime."}, {}},
        {"nothing of particles",
         [](fyr_effect_descriptor *r) {
             // A single node of 0.2 is nearer 0 than 1 and is therefore described as additive. The
             // absent words are bare fragments, so a particle heading such as Noise or Spin
             // anywhere in the report fails the row.
             SetNodes(r, FYR_GRAPH_OVERTIME_BLENDFACTOR, {{0, 0.2f}});
             r->option_flags |= FYR_OPTION_EXCLUDE_FROM_GLOBAL_HUE;
         },
         {"is closer to 0 meaning it will have an additive blend.", "[excluded from the global hue]"},
         {"[handle](image_handle)", "Noise", "Velocity", "Spin", "finite emitter"}},
    };
    for (const ReportCase &c : cases) {
        fyr_effect_descriptor *ribbon = Ribbon("Streak");
        fyr__rebuild_library_index(library);
        c.setup(ribbon);
        ExpectLines(Report(ribbon), c);
    }
}

TEST_F(InsightsTest, FoldersAndDeadItemsGiveNoReport) {
    // An empty string here means no text. It does not tell an untouched stream from one that holds
    // only its closing byte, since Text drops that byte.
    EXPECT_EQ(Report(fyr__add_folder(library, "Props")), "");
    EXPECT_EQ(Report(nullptr), "");
}

TEST_F(InsightsTest, DefaultNotesLinkEveryDescendant) {
    fyr_effect_descriptor *fire = NestedEffect();
    fyr_stream notes = {};
    editor->WriteDefaultAuthorNotes(&notes, fire);
    EXPECT_EQ(Text(notes),
              "Add your effect author notes here.\n"
              "This effect has the following emitters\n"
              "  * [Core](Fire/Core)\n"
              "  * [Sparks](Fire/Sparks)\n"
              "    * [Embers](Fire/Sparks/Embers)\n"
              "      * [Glow](Fire/Sparks/Embers/Glow)\n");
    // The same stream is used for each item and has to be emptied in between. The size check at
    // the end depends on this too, as it expects 0 after a folder wrote nothing.
    fyr__stream_free(&notes);
    editor->WriteDefaultAuthorNotes(&notes, fyr__descriptor_at(&fire->children, 0));
    EXPECT_EQ(Text(notes), "Add your emitter author notes here.\n");
    fyr__stream_free(&notes);
    // The list of an emitter begins with its own sub effects at the first indent level, but the
    // links still carry the full path from Fire.
    editor->WriteDefaultAuthorNotes(&notes, fyr__descriptor_at(&fire->children, 1));
    EXPECT_EQ(Text(notes),
              "Add your emitter author notes here.\n"
              "This emitter has the following sub effects: \n"
              "  * [Embers](Fire/Sparks/Embers)\n"
              "    * [Glow](Fire/Sparks/Embers/Glow)\n");
    fyr__stream_free(&notes);
    editor->WriteDefaultAuthorNotes(&notes, fyr__add_folder(library, "Props"));
    EXPECT_EQ(notes.size, 0u);
}

// The windows, drawn at a fixed place as floating windows.
class InsightsWindowTest : public InsightsTest {
protected:
    // The tree is built before the records are synced so that each item in it has a record to look
    // up. The initial revisions come last, once those records are there.
    void SetUp() override {
        InsightsTest::SetUp();
        fire = NestedEffect();
        editor->SyncLibraryRecords(library);
        editor->AddInitialRevisions(library);
    }
    void Draw() {
        // The windows cover 0 to 320 and 340 to 660 in height and cannot overlap, so a mouse
        // position belongs to one of them only. Position and size apply to the next window begun
        // and must be set again before each one.
        Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 320));
            editor->DrawInsightsTab();
            ImGui::SetNextWindowPos(ImVec2(0, 340));
            ImGui::SetNextWindowSize(ImVec2(600, 320));
            editor->DrawAuthorNotesTab();
        });
    }
    std::string DrawnText() {
        std::string text;
        // Reading the text draws a whole frame, so it moves the windows' state on just as Draw
        // does. Two calls in a row can return different texts. The marker between the parts lets a
        // test search the notes alone.
        Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 320));
            text = Logged([&] { editor->DrawInsightsTab(); });
            ImGui::SetNextWindowPos(ImVec2(0, 340));
            ImGui::SetNextWindowSize(ImVec2(600, 320));
            text += "|notes|" + Logged([&] { editor->DrawAuthorNotesTab(); });
        });
        return text;
    }
    // The pencil button at the top right of a window's content.
    static ImVec2 EditButton(const char *window_name) {
        // Reads the rectangle of the last drawn frame, so the window must have been drawn at least
        // once. Six pixels in from the corner lands on the button instead of on its edge.
        ImGuiWindow *window = Window(window_name);
        return ImVec2(window->ContentRegionRect.Max.x - 6.0f, window->ContentRegionRect.Min.y + 6.0f);
    }
    // The notes' save button, the first item of the window while editing.
    static ImVec2 SaveButton() {
        ImGuiWindow *window = Window("Author Notes");
        return ImVec2(window->ContentRegionRect.Min.x + 6.0f, window->ContentRegionRect.Min.y + 6.0f);
    }
    static ImVec2 Middle(const char *window_name) {
        ImGuiWindow *window = Window(window_name);
        // Slightly below the centre: for the notes window this is (300, 532), which falls in the
        // text field while editing.
        return ImVec2(window->Pos.x + window->Size.x * 0.5f, window->Pos.y + window->Size.y * 0.6f);
    }
    // Hovers the window first: the pencil is drawn only under the mouse.
    void ClickEdit(const char *window_name) {
        ImGui::GetIO().MousePos = Middle(window_name);
        // This frame lets the window notice the mouse. The button position is worked out after it,
        // from the layout just drawn.
        Draw();
        ClickAt(EditButton(window_name), [&] { Draw(); });
    }

    fyr_effect_descriptor *fire = nullptr;
};

TEST_F(InsightsWindowTest, HintUntilAnEffectOrEmitterIsInspected) {
    EXPECT_TRUE(Has(DrawnText(), "The insights tab is where you can get an overview"));
    editor->inspected_item = fyr__add_folder(library, "Props");
    EXPECT_TRUE(Has(DrawnText(), "The insights tab is where you can get an overview"));
    // The toolkit keeps a window once it has been begun, so a null result means that the notes
    // window was not drawn in any frame so far.
    EXPECT_EQ(Window("Author Notes"), nullptr) << "an item without notes has no notes window";
}

TEST_F(InsightsWindowTest, ReportIsWrittenInOneFrameAndShownFromTheNext) {
    fyr_effect_descriptor *core = fyr__descriptor_at(&fire->children, 0);
    editor->inspected_item = core;
    // A new record starts out stale. The frame that finds it so writes the text, clears the mark
    // and shows no report, which the checks below follow step by step.
    ASSERT_EQ(Record(core)->insights_stale, 1);
    const std::string first = DrawnText();
    EXPECT_FALSE(Has(first, "Emitter Insights")) << first;
    EXPECT_EQ(Record(core)->insights_stale, 0);
    // The stored text must equal a report written directly, so the cache adds and loses nothing.
    EXPECT_EQ(Text(Record(core)->insights), Report(core));
    EXPECT_TRUE(Has(DrawnText(), "Core - Emitter Insights"));

    // A recorded change: the next frame writes the report again and shows
    // nothing, the one after shows the new report.
    SetNodes(core, FYR_GRAPH_BASE_LIFE, {{0, 1234}});
    const fyr_str256 key = Str256("layer"), label = Str256("Layer");
    // The graph was changed directly, and it is this call that marks the report stale. The key
    // names another property than the one changed, which does not matter because the whole report
    // is written again.
    ASSERT_NE(editor->RecordPropertyChangeInEffect(fire, core, &key, &label, nullptr), nullptr);
    EXPECT_EQ(Record(core)->insights_stale, 1);
    EXPECT_FALSE(Has(DrawnText(), "Emitter Insights"));
    EXPECT_TRUE(Has(Text(Record(core)->insights), "expire after 1234 milliseconds"));
    EXPECT_TRUE(Has(DrawnText(), "1234 milliseconds"));
}

TEST_F(InsightsWindowTest, EditingNotesShowsTheReportSourceUntilSaved) {
    editor->inspected_item = fire;
    ASSERT_TRUE(editor->CreateAuthorNotes(fire));
    EXPECT_FALSE(editor->CreateAuthorNotes(fire)) << "notes are created once";
    fyr_editor::EffectEditorRecord *record = Record(fire);
    // The first frame only writes the report, so at least one has to pass before the text can be
    // read from the window.
    Draw();
    Draw();
    const std::string shown = DrawnText();
    EXPECT_TRUE(Has(shown, "Fire - Effect Insights")) << shown;
    EXPECT_TRUE(Has(shown, "|notes|") && Has(shown.substr(shown.find("|notes|")), "Add your effect author notes here."))
        << shown;
    ASSERT_NE(Window("Author Notes"), nullptr);

    ClickEdit("Author Notes");
    ASSERT_EQ(record->notes_editing, 1);
    Draw();
    // The Insights window shows the report's source in a read-only field.
    const std::string source = DrawnText();
    // The heading marks are part of the text looked for, which ties the check to the raw source.
    EXPECT_TRUE(Has(source, "## Fire - Effect Insights")) << source;

    // Typed into the notes field and saved: the library is modified, the
    // bytes past the text are zero and both windows render again.
    library->modified = 0;
    const std::string before = Text(record->notes);
    // The click gives the field the keyboard focus. Typed characters are only queued by the next
    // call, and the frames after it deliver them.
    ClickAt(Middle("Author Notes"), [&] { Draw(); });
    ImGui::GetIO().AddInputCharactersUTF8("Edited.");
    Draw();
    Draw();
    const std::string edited = Text(record->notes);
    EXPECT_TRUE(Has(edited, "Edited.")) << edited;
    // "Edited." has 7 bytes, so the text must grow by exactly that and nothing may have been
    // replaced, wherever the cursor stood.
    EXPECT_EQ(edited.size(), before.size() + 7);
    ClickAt(SaveButton(), [&] { Draw(); });
    EXPECT_EQ(record->notes_editing, 0);
    EXPECT_EQ(library->modified, 1);
    // Starts at the size, which already includes the closing byte, and stops at the first byte
    // that is not zero, giving its index.
    for (u64 i = record->notes.size; i < record->notes.capacity; ++i) ASSERT_EQ(record->notes.data[i], 0) << i;
    Draw();
    const std::string after = DrawnText();
    EXPECT_TRUE(Has(after, "Edited.")) << after;

    // Saving without a change still marks the library modified.
    library->modified = 0;
    ClickEdit("Author Notes");
    ASSERT_EQ(record->notes_editing, 1);
    ClickAt(SaveButton(), [&] { Draw(); });
    EXPECT_EQ(record->notes_editing, 0);
    EXPECT_EQ(library->modified, 1);
    // Opening and saving without typing must leave the text as it was, even though the library
    // counts as modified.
    EXPECT_EQ(Text(record->notes), edited);
}

// Notes created, edited in the window, saved with the library and read
// back from the file come back as they were written, and show.
class NotesRoundTripTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        toolkit = CreateHeadlessToolkit();
        // The toolkit needs a valid display size before its first frame. This one leaves room for
        // the 600 by 400 window drawn below.
        ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
    }
    void TearDown() override {
        // The context goes before the base fixture is taken down, in the reverse order of the
        // set-up.
        ImGui::DestroyContext(toolkit);
        SaveTest::TearDown();
    }
    void Draw() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        editor->DrawAuthorNotesTab();
        ImGui::Render();
    }
    ImGuiContext *toolkit = nullptr;
};

TEST_F(NotesRoundTripTest, EditedNotesComeBackFromTheFile) {
    fyr_effect_descriptor *emitter = nullptr;
    fyr_effect_descriptor *fire = AddEffect("Fire", &emitter);
    fyr__reindex_library(library);
    // The record fetched below comes from this sync, which follows the index rebuild so that both
    // cover the new effect.
    editor->SyncLibraryRecords(library);
    ASSERT_TRUE(editor->CreateAuthorNotes(fire));
    editor->inspected_item = fire;
    fyr_editor::EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(fire));
    // The window has to exist before the button positions can be computed from it. They stay valid
    // for all later clicks because each frame puts the window in the same place at the same size.
    Draw();
    ImGuiWindow *window = ImGui::FindWindowByName("Author Notes");
    ASSERT_NE(window, nullptr);
    // The pencil, under the mouse; then the field, the text and the save button.
    const ImVec2 middle(300, 250), pencil(window->ContentRegionRect.Max.x - 6.0f, window->ContentRegionRect.Min.y + 6.0f);
    const ImVec2 save(window->ContentRegionRect.Min.x + 6.0f, window->ContentRegionRect.Min.y + 6.0f);
    ImGui::GetIO().MousePos = middle;
    Draw();
    ClickAt(pencil, [&] { Draw(); });
    ASSERT_EQ(record->notes_editing, 1);
    ClickAt(middle, [&] { Draw(); });
    ImGui::GetIO().AddInputCharactersUTF8("Use at 30 fps.");
    Draw();
    ClickAt(save, [&] { Draw(); });
    ASSERT_EQ(record->notes_editing, 0);
    // Copies the text by its length, so the comparison after loading does not depend on the old
    // record, which belongs to the library replaced below.
    const std::string written(record->notes.data, fyr_editor::AuthorNotesLength(record));
    EXPECT_TRUE(written.find("Use at 30 fps.") != std::string::npos) << written;
    EXPECT_TRUE(written.find("  * [Sparks](Fire/Sparks)\n") != std::string::npos) << written;

    const std::string path = folder.File("notes.fyr");
    ASSERT_EQ(Save(path), 0u);
    // Replaces the editor's library, so the fixture's pointer is taken again here and once more
    // after the load. The effect and record pointers from above must not be used from this point
    // on.
    editor->NewLibrary();
    library = editor->library;
    // Called directly, so the load has finished when it returns. Collecting then hands the result
    // to the editor, and only after that does its library pointer lead to the loaded effects.
    ASSERT_TRUE(editor->LoadLibraryThread(path.c_str(), false));
    editor->CollectLibraryLoad();
    library = editor->library;
    fyr_effect_descriptor *opened = fyr_GetLibraryEffectByPath(library, "Fire");
    ASSERT_NE(opened, nullptr);
    const fyr_editor::EffectEditorRecord *reread = editor->GetEffectRecord(fyr__get_descriptor_user_data(opened));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(std::string(reread->notes.data, fyr_editor::AuthorNotesLength(reread)), written);
    EXPECT_EQ(reread->notes_visible, 1);
    editor->inspected_item = opened;
    Draw();
    // The window is already known to the toolkit from the earlier frames, so finding it proves
    // little. Its last active frame must be the current one, which shows that the loaded notes
    // were drawn just now.
    EXPECT_EQ(ImGui::FindWindowByName("Author Notes")->LastFrameActive, ImGui::GetFrameCount());
    editor->FreeLoadedLibrary();
}

}  // namespace
}  // namespace fyr_editor_test
