// Graph types, set layouts, range kinds, the graph-name map and the
// predicates.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <sparkweave/sparkweave.h>

namespace {

// Compares the library's tables for graph types with numbers written out here: names, set layouts,
// range limits, range kinds and predicates. Memory and the name map are set up once for the suite,
// and the tests then read the same shared tables. A graph type is a number below 95. A set layout
// turns an index into a type, the type's row turns it back into an index, and the name map leads
// from a string straight to a set index. Some calls go past the last valid number, so the answers
// for out-of-range input are fixed too.
class GraphTypesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // 64ull << 20 is 67108864 bytes, or 64 MiB. Memory comes before the names, because the
        // names fill a map that belongs to the library's global store.
        fyr_InitialiseMemory(64ull << 20);
        fyr__init_graph_names();
    }
};

// Copies up to the terminating zero, so the result outlives the local fyr_str64 and leaves out the
// terminator that the stored length counts.
std::string name_of(u32 type) {
    fyr_str64 name = fyr__get_graph_name(type);
    return std::string(name.data);
}

// Every type of every set: the row's set index lies inside the set and the
// layout at that index names the type back; every index of every set is held.
TEST_F(GraphTypesTest, SetLayoutsAndTypeRowsAgree) {
    const u32 sizes[4] = {17, 60, 34, 6};
    for (u32 kind = 0; kind < 4; ++kind) {
        u32 count = 0;
        const u8 *layout = fyr__get_graph_set_layout(kind, &count);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(count, sizes[kind]);
        EXPECT_EQ(fyr__get_graph_set_size(kind), sizes[kind]);
        std::set<u32> seen;
        for (u32 i = 0; i < count; ++i) {
            u32 type = layout[i];
            // Has to stop the test on failure: fyr__get_graph_type_info gives null for 96, and the
            // next line follows its pointer without a check.
            ASSERT_LT(type, 95u) << "kind " << kind << " index " << i;
            EXPECT_EQ(fyr__get_graph_type_info(type)->set_index[kind], i);
            EXPECT_EQ(fyr__get_graph_set_index_of_type(kind, type), i);
            seen.insert(type);
        }
        EXPECT_EQ(seen.size(), count) << "a type appears twice in set kind " << kind;
    }
    // Set kinds end at 3, so 4 gives a null layout, and this call also passes null for the count.
    // Index 60 is one past the emitter set's last index, 59, and gives 95, the number after the
    // last real type.
    EXPECT_EQ(fyr__get_graph_set_layout(4, nullptr), nullptr);
    EXPECT_EQ(fyr__get_graph_set_type(1, 60), 95u);

    // The types each set holds, as listed for the sets.
    auto range = [](std::initializer_list<std::pair<u32, u32>> spans) {
        std::set<u32> s;
        for (auto [a, b] : spans)
            for (u32 t = a; t <= b; ++t) s.insert(t);
        return s;
    };
    // The spans add up to the sizes above: for kind 1, 39 + 7 + 10 + 4 = 60. Some types are in two
    // sets, as 50 to 54 are in kinds 1 and 2, which is why a type's row holds one index per kind.
    std::set<u32> expected[4] = {
        range({{0, 16}}),
        range({{17, 55}, {57, 63}, {65, 74}, {85, 88}}),
        range({{20, 28}, {30, 30}, {37, 38}, {40, 40}, {50, 54}, {57, 60}, {62, 62}, {64, 64}, {75, 84}}),
        range({{89, 94}}),
    };
    for (u32 kind = 0; kind < 4; ++kind) {
        u32 count = 0;
        const u8 *layout = fyr__get_graph_set_layout(kind, &count);
        std::set<u32> held(layout, layout + count);
        EXPECT_EQ(held, expected[kind]) << "set kind " << kind;
    }
    // Spot checks of positions that differ from type order.
    EXPECT_EQ(fyr__get_graph_set_index_of_type(1, FYR_GRAPH_OVERTIME_HEAT_RESPONSE), 41u);
    EXPECT_EQ(fyr__get_graph_set_index_of_type(1, FYR_GRAPH_OVERTIME_VELOCITY_ADJUSTER), 37u);
    // The same graph is at 41 in kind 1 and at 21 in kind 2, so a set index means nothing without
    // its kind.
    EXPECT_EQ(fyr__get_graph_set_index_of_type(2, FYR_GRAPH_OVERTIME_HEAT_RESPONSE), 21u);
    EXPECT_EQ(fyr__get_graph_set_index_of_type(2, FYR_GRAPH_OVERTIME_OVERALL_SCALE), 23u);
    EXPECT_EQ(fyr__get_graph_set_index_of_type(0, FYR_GRAPH_BASE_LIFE), FYR_INVALID_INDEX);
}

// The stored length counts the terminating zero: "global_life" has 11 characters and length 12,
// and an empty name has length 1. Type 56 has no name although it lies inside the range, 95 still
// has one, and 96 and the largest u32 give the empty name.
TEST_F(GraphTypesTest, NamesAndTheirStoredLengths) {
    struct Case {
        u32 type;
        const char *name;
        u32 length;
    } cases[] = {
        {0, "global_life", 12},
        {16, "global_emitter_depth", 21},
        {43, "variation_path_trajectory_scale", 32},
        {56, "", 1},
        {70, "overtime_velocity_turbulance", 29},
        {94, "transform_translate_z", 22},
        {95, "emitterGraphMaxIndex", 21},
        {96, "", 1},
        {0xFFFFFFFFu, "", 1},
    };
    for (const Case &c : cases) {
        fyr_str64 name = fyr__get_graph_name(c.type);
        EXPECT_STREQ(name.data, c.name) << "type " << c.type;
        EXPECT_EQ(name.length, c.length) << "type " << c.type;
    }
    // Every named type's name starts with the word of its class.
    const char *prefixes[] = {"global_", "property_", "base_", "variation_", "overtime_", "overlength_", "factor_",
                              "transform_"};
    // Nine bounds for eight prefixes: class c runs from firsts[c] up to but not including firsts[c
    // + 1], so the final 95 closes the transform class at 94.
    const u32 firsts[] = {0, 17, 27, 37, 50, 79, 85, 89, 95};
    for (u32 c = 0; c < 8; ++c)
        for (u32 t = firsts[c]; t < firsts[c + 1]; ++t)
            if (t != 56) {
                // With a start of 0, rfind can match only at the beginning, so a prefix found
                // later in the name does not count.
                EXPECT_EQ(name_of(t).rfind(prefixes[c], 0), 0u) << "type " << t;
            }
}

TEST_F(GraphTypesTest, RangeMinimumAndMaximumPerKind) {
    struct Row {
        f32 x_max, v_min, v_max;
    };
    // x from 0 for every kind.
    const Row rows[34] = {
        {20000, 0, 20},      {20000, 1, 1},          {20000, -20, 20},       {20000, -1080, 1080},
        {20000, 0, 360},     {20000, 0, 360},        {20000, 0, 4000},       {20000, -4000, 4000},
        {20000, 0, 100000},  {20000, 0, 1000000},    {20000, 0, 10000},      {20000, -10000, 10000},
        {20000, 0, 20000},   {20000, 0, 10000},      {20000, 0, 10000},      {20000, -2000, 2000},
        {20000, 0, 2000},    {20000, 0, 22.5f},      {1, 0, 200},            {1, 0, 20},
        {1, 0, 255},         {1, -20, 20},           {1, -20, 20},           {1, -20, 20},
        {1, -4320, 4320},    {1, -1080, 1080},       {1, 0, 1},              {1, 0, 20},
        {1, 0, 20},          {1, 0, 10},             {1, -4320, 4320},       {1, -1000, 1000},
        {1, -1000, 1000},    {1, 0, 1},
    };
    // Kinds 34 to 36 have no row and must fall back to x up to 20000 and values 0 to 20, the
    // limits of kind 0.
    for (u32 kind = 0; kind < 37; ++kind) {
        Row want = kind < 34 ? rows[kind] : Row{20000, 0, 20};
        // No row contains -1, so an element that a call leaves unwritten fails the comparisons
        // below.
        f32 out_max[2] = {-1, -1}, out_min[2] = {-1, -1};
        EXPECT_EQ(fyr__get_graph_range_max(kind, out_max), out_max);
        EXPECT_EQ(fyr__get_graph_range_min(kind, out_min), out_min);
        EXPECT_EQ(out_max[0], want.x_max) << "kind " << kind;
        EXPECT_EQ(out_max[1], want.v_max) << "kind " << kind;
        EXPECT_EQ(out_min[0], 0.0f) << "kind " << kind;
        EXPECT_EQ(out_min[1], want.v_min) << "kind " << kind;
    }
    // A negative kind stored in a graph reads as a large unsigned kind.
    fyr_graph_range negative = fyr__get_graph_range((u32)-3);
    EXPECT_EQ(negative.value_min, 0.0f);
    EXPECT_EQ(negative.value_max, 20.0f);
    EXPECT_EQ(negative.x_max, 20000.0f);
}

TEST_F(GraphTypesTest, EditorStepNumbersPerKind) {
    // Kinds 0 to 33 stand in these lists once each. Kinds 34 and 500 have no range row and get 1
    // and 0.1, the pair that kinds 1 and 7 also have, so an unknown kind still gives steps above
    // zero.
    struct Case {
        std::vector<u32> kinds;
        f32 first, second;
    } cases[] = {
        {{0, 26, 28, 29}, 0.001f, 0.001f},
        {{3, 4, 5}, 5, 0.1f},
        {{6, 9, 10, 11, 12, 15, 16, 18}, 5, 1},
        {{8}, 5, 5},
        {{17, 19, 21, 22, 23, 25}, 0.001f, 0.01f},
        {{20}, 0.001f, 1},
        {{24}, 0.001f, 0.1f},
        {{27}, 0.05f, 0.05f},
        {{1, 2, 7, 13, 14, 30, 31, 32, 33, 34, 500}, 1, 0.1f},
    };
    for (const Case &c : cases)
        for (u32 kind : c.kinds) {
            f32 first = -1, second = -1;
            fyr__get_graph_type_range(kind, &first, &second);
            EXPECT_EQ(first, c.first) << "kind " << kind;
            EXPECT_EQ(second, c.second) << "kind " << kind;
        }
}

// The new-graph range kind of every type from the list of kinds, by the
// graphs each kind is given to.
TEST_F(GraphTypesTest, NewGraphRangeKindsFollowTheKindTable) {
    struct Case {
        u32 kind;
        std::vector<u32> types;
    } cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 36, 43, 55}},
        {2, {7, 8, 9}},
        {3, {17, 18, 89, 90, 91}},
        {4, {25, 26}},
        {5, {19}},
        {6, {20, 21, 22, 23, 24, 30, 31, 40, 41}},
        {7, {92, 93, 94}},
        {8, {27, 37}},
        {9, {28, 38}},
        {10, {29, 39}},
        {11, {32}},
        {12, {42}},
        {13, {47}},
        {14, {48, 49}},
        {15, {33, 34, 35}},
        {16, {44, 45, 46}},
        {19, {70}},
        {20, {50, 51, 52}},
        {21, {66, 67, 68}},
        {22, {61}},
        {23, {65}},
        {24, {72}},
        {25, {84}},
        {26, {53, 58, 59, 77, 78, 80, 81}},
        {27, {62, 63, 64, 69, 71, 73, 74, 83, 85, 86, 87, 88}},
        {28, {54, 57, 79}},
        {29, {60, 82}},
        {32, {75, 76}},
    };
    // The lists hold 94 entries, so 94 distinct types at the end mean that none is listed twice
    // and, with 56 tested separately, that none is forgotten.
    std::set<u32> covered;
    for (const Case &c : cases)
        for (u32 type : c.types) {
            EXPECT_EQ(fyr__get_graph_type_info(type)->range_kind, c.kind) << "type " << type;
            covered.insert(type);
        }
    EXPECT_EQ(covered.size(), 94u);  // every type but 56
    EXPECT_EQ(fyr__get_graph_type_info(56)->range_kind, FYR_GRAPH_NO_RANGE_KIND);
    // 95 still has a row, though without a range kind, while 96 gives null. A caller with an
    // unchecked number must test the pointer first.
    EXPECT_EQ(fyr__get_graph_type_info(95)->range_kind, FYR_GRAPH_NO_RANGE_KIND);
    EXPECT_EQ(fyr__get_graph_type_info(96), nullptr);
}

TEST_F(GraphTypesTest, NameMapHoldsEveryPrefixedNameAndAlias) {
    fyr_global_store *store = fyr__get_global_store();
    ASSERT_NE(store, nullptr);
    // 187 is made up of 17 effect names, 60 emitter names with prefix, 50 of these again without
    // it (the 10 property names have no bare form), 34 ribbon names, 6 transform names and 20
    // aliases. A new graph or alias changes the total.
    EXPECT_EQ(fyr__storage_map_size(&store->graph_name_map), 187u);
    u32 entry_count = 0;
    fyr__get_graph_name_entries(&entry_count);
    EXPECT_EQ(entry_count, 187u);

    // Filling again changes nothing.
    fyr__init_graph_names();
    EXPECT_EQ(fyr__storage_map_size(&store->graph_name_map), 187u);

    // Every set's graphs under their prefixed names.
    u32 count = 0;
    const u8 *layout = fyr__get_graph_set_layout(FYR_GRAPH_SET_EFFECT, &count);
    for (u32 i = 0; i < count; ++i) EXPECT_EQ(fyr__find_graph_index(name_of(layout[i]).c_str()), i);
    layout = fyr__get_graph_set_layout(FYR_GRAPH_SET_PARTICLE_EMITTER, &count);
    for (u32 i = 0; i < count; ++i) {
        std::string name = name_of(layout[i]);
        EXPECT_EQ(fyr__find_graph_index(("emitter_" + name).c_str()), i) << name;
        bool property = name.rfind("property_", 0) == 0;
        // A bare name means the emitter graph, even for a type that ribbons hold as well; the
        // ribbon graph needs its "ribbon_" prefix. Bare property names are not in the map and give
        // the invalid index.
        EXPECT_EQ(fyr__find_graph_index(name.c_str()), property ? FYR_INVALID_INDEX : i) << name;
    }
    layout = fyr__get_graph_set_layout(FYR_GRAPH_SET_RIBBON_EMITTER, &count);
    for (u32 i = 0; i < count; ++i)
        EXPECT_EQ(fyr__find_graph_index(("ribbon_" + name_of(layout[i])).c_str()), i) << name_of(layout[i]);
    layout = fyr__get_graph_set_layout(FYR_GRAPH_SET_TRANSFORM, &count);
    for (u32 i = 0; i < count; ++i) EXPECT_EQ(fyr__find_graph_index(name_of(layout[i]).c_str()), i);

    // Every alias finds the graph it stands for.
    struct Alias {
        const char *alias;
        const char *same_as;
        u32 index;
    } aliases[] = {
        {"global_spin", "global_roll_spin", 7},
        {"global_overal_scale", "global_overall_scale", 11},
        {"base_spin", "base_roll_spin", 18},
        {"emitter_base_spin", "emitter_base_roll_spin", 18},
        {"variation_spin", "variation_roll_spin", 29},
        {"emitter_variation_spin", "emitter_variation_roll_spin", 29},
        {"overtime_scale", "overtime_width", 44},
        {"emitter_overtime_scale", "emitter_overtime_width", 44},
        {"overtime_spin", "overtime_roll_spin", 49},
        {"emitter_overtime_spin", "emitter_overtime_roll_spin", 49},
        {"overtime_opacity", "overtime_blendfactor", 36},
        {"emitter_overtime_opacity", "emitter_overtime_blendfactor", 36},
        {"ribbon_overtime_overal_scale", "ribbon_overtime_overall_scale", 23},
        {"ribbon_overtime_opacity", "ribbon_overtime_blendfactor", 16},
        {"property_emitter_roll", "transform_roll", 0},
        {"property_emitter_pitch", "transform_pitch", 1},
        {"property_emitter_yaw", "transform_yaw", 2},
        {"keyframe_translate_x", "transform_translate_x", 3},
        {"keyframe_translate_y", "transform_translate_y", 4},
        {"keyframe_translate_z", "transform_translate_z", 5},
    };
    for (const Alias &a : aliases) {
        EXPECT_EQ(fyr__find_graph_index(a.alias), a.index) << a.alias;
        EXPECT_EQ(fyr__find_graph_index(a.same_as), a.index) << a.same_as;
    }

    // Names that exist only with a prefix, and names given with a length.
    for (const char *absent : {"overtime_overall_scale", "overlength_width", "overtime_clip_start",
                               "overtime_uv_offset_y", "property_splatter", "emitter_global_life", "emitterGraphMaxIndex", ""})
        EXPECT_EQ(fyr__find_graph_index(absent), FYR_INVALID_INDEX) << absent;
    EXPECT_EQ(fyr__find_graph_index("ribbon_overtime_overall_scale"), 23u);
    // The length 11 ends the lookup after "global_spin", so a name can be found inside a longer
    // line without being cut out first.
    EXPECT_EQ(fyr__find_graph_index("global_spin,0,1", 11), 7u);
    // The map's value is a set index: the bare "overtime_velocity" is 43,
    // beyond an effect set's 17 graphs; readers check it.
    EXPECT_EQ(fyr__find_graph_index("overtime_velocity"), 43u);
}

TEST_F(GraphTypesTest, PredicatesOverEveryType) {
    using Spans = std::vector<std::pair<u32, u32>>;
    auto in = [](const Spans &spans, u32 t) {
        for (auto [a, b] : spans)
            if (t >= a && t <= b) return true;
        return false;
    };
    // A row sets one of the two function pointers and leaves the other null. The angle and
    // overtime predicates exist in both forms and differ: the graph form of angle adds 72 and 84,
    // and the graph form of overtime takes 73 but not 55. One form cannot stand in for the other.
    struct Case {
        const char *name;
        u8 (*type_form)(u32);
        u8 (*graph_form)(const fyr_graph *);
        Spans spans;
    } cases[] = {
        {"global", fyr__is_global_graph_type, nullptr, {{0, 16}}},
        {"transform", fyr__is_transform_graph_type, nullptr, {{89, 94}}},
        {"easing", fyr__is_easing_graph_type, nullptr, {{57, 88}}},
        {"color", fyr__is_color_graph_type, nullptr, {{50, 54}}},
        {"direction", fyr__is_direction_graph_type, nullptr, {{72, 72}}},
        {"angle type", fyr__is_angle_graph_type, nullptr, {{17, 19}, {25, 26}, {33, 35}, {44, 46}, {89, 91}}},
        {"angle graph", nullptr, fyr__is_angle_graph, {{17, 19}, {25, 26}, {33, 35}, {44, 46}, {72, 72}, {84, 84}, {89, 91}}},
        {"value", fyr__is_value_graph_type, nullptr,
         {{20, 24}, {27, 32}, {36, 43}, {47, 49}, {79, 88}, {92, 94}, {95, 95}}},
        {"lifetime", fyr__is_lifetime_graph_type, nullptr, {{50, 54}, {56, 71}, {73, 78}}},
        {"overtime type", fyr__is_overtime_graph_type, nullptr, {{50, 72}, {74, 78}}},
        {"overtime graph", nullptr, fyr__is_overtime_graph, {{50, 54}, {56, 78}}},
        {"movement", nullptr, fyr__is_movement_overtime_graph, {{61, 61}, {65, 65}, {70, 70}, {73, 74}}},
        {"overlength", nullptr, fyr__is_overlength_graph, {{79, 84}}},
        {"factor", nullptr, fyr__is_factor_graph, {{85, 88}}},
    };
    fyr_graph graph;
    fyr__init_graph(&graph, 8);
    for (const Case &c : cases) {
        // Type forms are also asked about 95 to 99, where the value predicate accepts 95 and the
        // rest must say no. Graph forms stop at 94, the last real type.
        for (u32 t = 0; t < 100; ++t) {
            u8 want = in(c.spans, t) ? 1 : 0;
            if (c.type_form) {
                EXPECT_EQ(c.type_form(t), want) << c.name << " type " << t;
            }
            if (c.graph_form && t < 95) {
                graph.graph_type = t;
                EXPECT_EQ(c.graph_form(&graph), want) << c.name << " type " << t;
            }
        }
    }
    graph.graph_type = 72;
    EXPECT_EQ(fyr__is_angle_graph(&graph), 1);
    EXPECT_EQ(fyr__is_angle_graph_type(72), 0);
}

}  // namespace
