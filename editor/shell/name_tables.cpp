// The editor's enumeration name tables and easing curves.
#include "editor/shell/name_tables.h"

#include "editor/core/easing.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// One row of a name table: the enumeration value that becomes the map key, and its display text.
// The text points at a string literal, which lives as long as the program.
struct NameRow {
    i64 value;
    const char *text;
};

// N is deduced from the array, so a row added to a table is picked up without a count to maintain.
// The map stores the pointer and not the characters, and the signed value is cast to u64 for the
// key, the same cast NameTableText makes when it looks a value up.
template <u32 N> void FillTable(fyr_storage_map *table, const NameRow (&rows)[N]) {
    for (const NameRow &row : rows) fyr__storage_map_insert<const char *>(table, (u64)row.value, row.text);
}

// Rows need not follow value order, because lookup goes by the value and not by the position: 3
// gives "Align to Vector" although it is the third row.
constexpr NameRow kBillboardNames[] = {
    {0, "Align to Camera"}, {1, "Free Align"}, {3, "Align to Vector"}, {2, "Align to Camera and Vector"}};
constexpr NameRow kEmissionTypeNames[] = {{0, "Point"},    {1, "Area"},          {2, "Line"},
                                          {3, "Ellipse"},  {4, "Cylinder"},      {5, "Icosphere"},
                                          {6, "Path"},     {7, "Other Emitter"}, {8, "Spawn on Ribbon"}};
// Path keeps the value 6 it has in kEmissionTypeNames, so the same number reads the same in both
// tables.
constexpr NameRow kRibbonEmissionTypeNames[] = {{6, "Path"}};
constexpr NameRow kEmissionDirectionNames[] = {{0, "Inwards"},  {1, "Outwards"}, {2, "Both Ways"},
                                               {3, "Specified"}, {4, "Surface"}, {5, "Orbital"},
                                               {6, "Path Gradient"}};
constexpr NameRow kLineBehaviourNames[] = {{0, "Loop"}, {1, "Kill"}, {2, "Let Free"}};
constexpr NameRow kExtrusionNames[] = {{0, "Arc Extrusion"}, {1, "Linear Extrusion"}};
// Bit values: the angle settings combine.
constexpr NameRow kAngleSettingNames[] = {{2, "random roll"},          {4, "specify roll"},  {1, "align roll"},
                                          {8, "align with emission"},  {16, "random pitch"}, {32, "random yaw"},
                                          {64, "specify pitch"},       {128, "specify yaw"}};
constexpr NameRow kInterpolationNames[] = {{0, "No Interpolation"}, {1, "GPU Interpolation"}};
constexpr NameRow kRibbonGenerationNames[] = {
    {0, "Always Face Camera"}, {1, "Fixed Angle"}, {2, "Frenet Serret Frame"}};
// The values are sparse keys, not indices. Each one also has a curve in easing_curves under the
// same key, so a new easing needs a row here and one in kCurves.
constexpr NameRow kEasingNames[] = {{0, "Constant"},     {16, "Linear"},      {17, "Smooth Step"},
                                    {18, "Out In Cubic"}, {4, "In Cubic"},    {5, "Out Cubic"},
                                    {6, "In Out Cubic"}};
constexpr NameRow kNoiseNames[] = {{0, "None"}, {1, "White Noise"}, {2, "Simplex"}, {3, "Curl"}};
// There is no row for 0 or 3, so NameTableText returns null for them.
constexpr NameRow kProjectionNames[] = {{1, "Perspective"}, {2, "Isometric"}, {4, "2D Flat"}};
constexpr NameRow kPathShapeNames[] = {
    {0, "Vertical Line"},    {1, "Horizontal Line"}, {2, "Ring"},          {3, "Flat Ring"},
    {4, "Spiral"},           {5, "Spiral Sphere"},   {6, "Whirlpool"},     {7, "Triangle"},
    {8, "Loop"},             {9, "Whispy Loop"},     {10, "Whispy Loops"}, {11, "Infinity Loop 1"},
    {12, "Infinity Loop 2"}, {13, "Fly Path"},       {14, "Meander"}};
constexpr NameRow kRenderOptionNames[] = {
    {0, "General"}, {1, "Half Resolution"}, {2, "Depth Write"}, {3, "Distortion"}};
// The align-to-vector choices, indexed 0 to 3.
constexpr NameRow kVectorModeNames[] = {{0, "Vector is Motion"},
                                        {1, "Vector is Initial Emission"},
                                        {2, "Vector is Emitter Rotation"},
                                        {3, "Vector is Path Gradient"}};

// The easing curves: the constant one is two points at one half; linear
// steps by 1/64 (its last x is 63/64); the others by 1/63, reaching 1.
double Linear(double x) { return x; }
double SmoothStep(double x) { return (3.0 - 2.0 * x) * x * x; }
double InCubic(double x) { return x * x * x; }
// InCubic mirrored in both axes: at x = 0.5, t is 0.5 and the result is 1 - 0.125 = 0.875, where
// InCubic gives 0.125.
double OutCubic(double x) {
    const double t = 1.0 - x;
    return 1.0 - t * t * t;
}

// How one sampled curve is built: the key it is stored under, the function, and the spacing of its
// samples.
struct CurveRow {
    i64 easing;
    double (*function)(double);
    double divisor;  // x = i / divisor
};

constexpr CurveRow kCurves[] = {{16, Linear, 64.0}, {17, SmoothStep, 63.0},  {18, EaseOutInQuad, 63.0},
                                {4, InCubic, 63.0}, {5, OutCubic, 63.0},      {6, EaseInOutCubic, 63.0}};

// Builds a curve on the heap and hands it to the map. The vector record is inserted by value, so
// the map's entry refers to the storage reserved here; the local must not be freed, and FreeCurve
// releases it later.
void AddCurve(fyr_storage_map *curves, i64 easing, const EasingPoint *points, u32 count, u32 capacity) {
    fyr_vector curve = {};
    fyr__vector_reserve<EasingPoint>(&curve, capacity);
    for (u32 i = 0; i < count; ++i) fyr__vector_push_back<EasingPoint>(&curve, points[i]);
    fyr__storage_map_insert<fyr_vector>(curves, (u64)easing, curve);
}

void FillEasingCurves(fyr_storage_map *curves) {
    const EasingPoint constant[2] = {{0.0, 0.5}, {1.0, 0.5}};
    // This curve has two points where the sampled ones have kEasingCurvePoints, so code that walks
    // a curve must go by the vector's own count.
    AddCurve(curves, 0, constant, 2, 2);
    EasingPoint points[kEasingCurvePoints];
    for (const CurveRow &row : kCurves) {
        for (u32 i = 0; i < kEasingCurvePoints; ++i) {
            // The divisor is a double, so this is not an integer division: i = 32 gives 0.5 with
            // 64.0, and i = 63 gives exactly 1 with 63.0.
            const double x = i / row.divisor;
            points[i] = {x, row.function(x)};
        }
        // The points are copied out, which lets the next row reuse the same array.
        AddCurve(curves, row.easing, points, kEasingCurvePoints, kEasingCurvePoints);
    }
}

void FreeCurve(fyr_vector *curve) { fyr__vector_free(curve); }

}  // namespace

// The map yields a pointer to the stored text pointer, or null for a value without a row; callers
// must handle the null result.
const char *NameTableText(const fyr_storage_map *table, i64 value) {
    const char *const *text = fyr__storage_map_get<const char *>(table, (u64)value);
    return text ? *text : nullptr;
}

// The curve still belongs to the map: callers must not free it or keep it past FreeInitTables.
// Null when the easing has no curve.
const fyr_vector *EasingCurve(const fyr_storage_map *curves, i64 easing) {
    return fyr__storage_map_get<fyr_vector>(curves, (u64)easing);
}

void Editor::InitNameTables() {
    FillTable(&billboard_names, kBillboardNames);
    FillTable(&emission_type_names, kEmissionTypeNames);
    FillTable(&ribbon_emission_type_names, kRibbonEmissionTypeNames);
    FillTable(&emission_direction_names, kEmissionDirectionNames);
    FillTable(&line_behaviour_names, kLineBehaviourNames);
    FillTable(&extrusion_names, kExtrusionNames);
    FillTable(&angle_setting_names, kAngleSettingNames);
    FillTable(&interpolation_names, kInterpolationNames);
    FillTable(&ribbon_generation_names, kRibbonGenerationNames);
    FillTable(&easing_names, kEasingNames);
    FillTable(&noise_names, kNoiseNames);
    FillTable(&projection_names, kProjectionNames);
    FillTable(&path_shape_names, kPathShapeNames);
    FillTable(&render_option_names, kRenderOptionNames);
    FillEasingCurves(&easing_curves);
    FillTable(&vector_mode_names, kVectorModeNames);
}

// A name table added to InitNameTables must be added to this list too, or its map is not released
// here.
void Editor::FreeInitTables() {
    fyr_storage_map *tables[] = {&billboard_names,       &emission_type_names,  &ribbon_emission_type_names,
                                 &emission_direction_names, &line_behaviour_names, &extrusion_names,
                                 &angle_setting_names,   &interpolation_names,  &ribbon_generation_names,
                                 &easing_names,          &noise_names,          &projection_names,
                                 &path_shape_names,      &render_option_names,  &vector_mode_names};
    for (fyr_storage_map *table : tables) fyr__storage_map_free(table);
    // The curves own heap storage, so each is freed through FreeCurve before the map itself goes;
    // after the map is freed their pointers could no longer be reached.
    fyr__storage_map_clear<fyr_vector>(&easing_curves, FreeCurve);
    fyr__storage_map_free(&easing_curves);
    for (fyr_soa_buffer &buffer : path_scratch_points) fyr__soa_buffer_free(&buffer);
    for (fyr_path_point_arrays &arrays : path_scratch_arrays) arrays = {};
}

}  // namespace fyr_editor
