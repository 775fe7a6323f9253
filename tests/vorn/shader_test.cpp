// Shaders: GLSL compiled at run time by each stage the program uses, shader
// modules made from the result, compiler errors in the log and on the
// console, SPIR-V checked before it is taken, the disk cache keyed by what was
// compiled, and whole-file reads. Runs on lavapipe with validation on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_device.h"
#include "vorn_vulkan/backend/vk_shaders.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The user-interface renderer's shaders: push constants, and a fragment
// shader that samples the bindless texture and sampler arrays.
const char *const kUiVertex = R"(#version 450
layout(push_constant) uniform Push { vec2 scale; vec2 translate; uint texture_index; uint sampler_index; } pc;
layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 0) out vec4 out_colour;
layout(location = 1) out vec2 out_uv;
void main() {
    out_colour = in_colour;
    out_uv = in_uv;
    gl_Position = vec4(in_position * pc.scale + pc.translate, 0.0, 1.0);
}
)";

// The extension allows the arrays without a size and the nonuniformEXT marks on their indices; the
// compiler has to accept both for the bindless set.
const char *const kUiFragment = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 0) uniform sampler samplers[];
layout(push_constant) uniform Push { vec2 scale; vec2 translate; uint texture_index; uint sampler_index; } pc;
layout(location = 0) in vec4 in_colour;
layout(location = 1) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;
void main() {
    out_colour = in_colour * texture(sampler2D(textures[nonuniformEXT(pc.texture_index)],
                                               samplers[nonuniformEXT(pc.sampler_index)]), in_uv);
}
)";

// SCALE comes from a macro definition.
const char *const kScaleCompute = R"(#version 450
layout(local_size_x = 64) in;
layout(std430, set = 1, binding = 0) buffer Values { uint values[]; };
void main() { values[gl_GlobalInvocationID.x] *= SCALE; }
)";

// The error test searches the compiler's message for undefined_value, so a new name here has to be
// changed there too.
const char *const kBrokenFragment = R"(#version 450
layout(location = 0) out vec4 colour;
void main() { colour = undefined_value; }
)";

// The values are replacement text, not numbers. The two sets differ in a single digit, which is
// enough for different SPIR-V and different cache keys from the same source.
const vorn_shader_macro kScale2[] = {{"SCALE", "2u"}};
const vorn_shader_macro kScale3[] = {{"SCALE", "3u"}};

vorn_shader *shader_of(vorn_handle handle) { return (vorn_shader *)vorn_GetByHandle(&handle); }

// Returns a copy, so the bytes stay usable after the shader is freed; a handle that no longer
// resolves gives an empty vector. The vector's count is in bytes, not in SPIR-V words.
std::vector<u8> spirv_of(vorn_handle handle) {
    vorn_shader *shader = shader_of(handle);
    if (!shader) return {};
    return std::vector<u8>(shader->spirv, shader->spirv + vorn__vector_count(shader->spirv));
}

u32 first_word(const std::vector<u8> &bytes) {
    u32 word = 0;
    // Copied instead of read through a cast pointer, as byte storage promises no alignment for a
    // u32. Fewer than four bytes leave 0, which fails the comparison with the magic number.
    if (bytes.size() >= 4) memcpy(&word, bytes.data(), 4);
    return word;
}

// Makes a shader module of the bytes (at `offset` bytes into a copy, to try
// a start that is not on a word boundary) and destroys it again.
i32 make_module(vorn_device *device, const std::vector<u8> &bytes, u32 offset = 0) {
    // With an offset of 1 the copy starts with one filler byte and the code is passed from data()
    // + 1, while the size stays that of the SPIR-V alone.
    std::vector<u8> copy(offset);
    copy.insert(copy.end(), bytes.begin(), bytes.end());
    VkShaderModule module = VK_NULL_HANDLE;
    i32 result = vorn__vk_create_shader_module(device, copy.data() + offset, bytes.size(), &module);
    vorn_vk_device *vk = vorn__vk(device);
    // Vulkan wants a module destroyed with allocation callbacks compatible with those it was made
    // with, hence the device's own. A failed creation leaves a null module and nothing to destroy.
    if (module) vkDestroyShaderModule(vk->device, module, &vk->callbacks);
    return result;
}

size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    // The search goes on behind each match, so matches do not overlap: "aaaa" holds "aa" twice.
    // The part must not be empty, or the position would stop moving.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// --- Run-time compilation ---

struct StageCase {
    const char *name;
    u32 kind;
    const char *source;
    const vorn_shader_macro *macros;
    u32 macro_count;
};

TEST(ShaderCompiler, EachRuntimeStageGivesSpirvThatMakesAModule) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    const StageCase cases[] = {
        {"ui_vertex", VORN_SHADER_VERTEX, kUiVertex, nullptr, 0},
        {"ui_fragment", VORN_SHADER_FRAGMENT, kUiFragment, nullptr, 0},
        {"scale_compute", VORN_SHADER_COMPUTE, kScaleCompute, kScale2, 1},
        {"kind_7_is_vertex", 7, kUiVertex, nullptr, 0},  // any other kind compiles as a vertex shader
    };
    void *compiler = nullptr;
    for (const StageCase &c : cases) {
        vorn_handle handle = vorn_CreateShader(device, c.source, c.kind, c.name, c.macros, c.macro_count, 1);
        vorn_shader *shader = shader_of(handle);
        ASSERT_NE(shader, nullptr) << c.name;
        std::vector<u8> bytes = spirv_of(handle);
        EXPECT_EQ(first_word(bytes), VORN_SPIRV_MAGIC) << c.name;
        EXPECT_EQ(shader->spirv_size, bytes.size()) << c.name;
        EXPECT_EQ(shader->error, nullptr) << c.name;
        // The shader's stored name is its path: the folder of this device, ./spv/, is put in front
        // of the given name.
        EXPECT_STREQ(shader->name, (std::string("./spv/") + c.name).c_str());
        EXPECT_EQ(make_module(device, bytes), 0) << c.name;
        EXPECT_EQ(make_module(device, bytes, 1), 0) << c.name << " from an odd address";
        // One compiler per device: made by the first compilation, then reused.
        if (!compiler) compiler = vorn__vk(device)->shader_compiler;
        EXPECT_NE(compiler, nullptr);
        EXPECT_EQ(vorn__vk(device)->shader_compiler, compiler) << c.name;
        vorn_FreeShader(handle);
        EXPECT_EQ(shader_of(handle), nullptr) << c.name;
    }
    // The count belongs to the device, so a shader left behind by another test on the same device
    // would fail here too.
    EXPECT_EQ(vorn__store_live_count(&device->shader_store), 0u);
}

TEST(ShaderCompiler, MacroDefinitionsReachTheCompiler) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_handle two = vorn_CreateShader(device, kScaleCompute, VORN_SHADER_COMPUTE, "scale", kScale2, 1, 1);
    vorn_handle three = vorn_CreateShader(device, kScaleCompute, VORN_SHADER_COMPUTE, "scale", kScale3, 1, 1);
    ASSERT_NE(shader_of(two), nullptr);
    ASSERT_NE(shader_of(three), nullptr);
    // Source, name and kind are the same and the last argument keeps the cache out, so the macro's
    // value is the one thing that can make the results differ.
    EXPECT_NE(spirv_of(two), spirv_of(three));
    vorn_FreeShader(two);
    vorn_FreeShader(three);
    // Without the macro SCALE is undefined.
    CaptureStdout();
    EXPECT_EQ(vorn__vk_compile_shader_check(device, kScaleCompute, VORN_SHADER_COMPUTE, "scale"), 0);
    EXPECT_NE(GetCapturedStdout().find("Shader compilation failed: scale, "), std::string::npos);
}

// A failed compilation keeps the shader's old SPIR-V, sets its error text to
// the compiler's message and reports that message in the log and, in bold
// yellow, on the console; the same from the check. vorn_CreateShader gives
// the empty handle and keeps no slot.
TEST(ShaderCompiler, InvalidSourceReportsTheCompilerMessage) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // This shader lives on the stack, outside the store, so no handle frees it: its SPIR-V vector
    // is released by hand further down.
    vorn_shader shader{};
    ASSERT_EQ(vorn__vk_compile_shader(device, &shader, kUiVertex, strlen(kUiVertex), 0, "good", "main", nullptr, 0), 1);
    // Copied by value, because the failed compilation below gets the same shader and could
    // otherwise change both sides of the comparison.
    const std::vector<u8> before(shader.spirv, shader.spirv + vorn__vector_count(shader.spirv));

    CaptureStdout();
    EXPECT_EQ(vorn__vk_compile_shader(device, &shader, kBrokenFragment, strlen(kBrokenFragment), 1, "broken",
                                      "main", nullptr, 0),
              0);
    const std::string console = GetCapturedStdout();
    ASSERT_NE(shader.error, nullptr);
    const std::string message = shader.error;
    EXPECT_NE(message.find("undefined_value"), std::string::npos) << message;
    const std::string line = "Shader compilation failed: broken, " + message + "\n";
    // The newline lies inside the coloured part, before the reset code. Comparing the whole output
    // also shows that nothing else was printed.
    EXPECT_EQ(console, "\033[1;33m" + line + "\033[0m");
    EXPECT_NE(vorn_test::read_log().find(line), std::string::npos);
    EXPECT_EQ(std::vector<u8>(shader.spirv, shader.spirv + vorn__vector_count(shader.spirv)), before);
    EXPECT_EQ(shader.spirv_size, before.size());

    CaptureStdout();
    EXPECT_EQ(vorn__vk_compile_shader_check(device, kBrokenFragment, 1, "broken"), 0);
    EXPECT_EQ(GetCapturedStdout(), console);
    CaptureStdout();
    EXPECT_EQ(vorn__vk_compile_shader_check(device, kUiFragment, 1, "fine"), 1);
    EXPECT_EQ(GetCapturedStdout(), "");

    // A later success clears the error text.
    EXPECT_EQ(vorn__vk_compile_shader(device, &shader, kUiVertex, strlen(kUiVertex), 0, "good", "main", nullptr, 0), 1);
    EXPECT_EQ(shader.error, nullptr);
    vorn__vector_release(device->allocator, &shader.spirv);

    const u32 live = vorn__store_live_count(&device->shader_store);
    CaptureStdout();
    vorn_handle handle = vorn_CreateShader(device, kBrokenFragment, 1, "broken", nullptr, 0, 1);
    // Here the name in the message carries the folder, unlike the direct calls above, because
    // vorn_CreateShader builds the path before it compiles.
    EXPECT_NE(GetCapturedStdout().find("Shader compilation failed: ./spv/broken, "), std::string::npos);
    EXPECT_EQ(handle.value, 0u);
    EXPECT_EQ(handle.store, nullptr);
    EXPECT_EQ(vorn__store_live_count(&device->shader_store), live);
}

// --- Shaders from SPIR-V bytes ---

TEST(ShaderFromSpirv, TakesSpirvAndRefusesAnythingElse) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_handle compiled = vorn_CreateShader(device, kUiVertex, 0, "source", nullptr, 0, 1);
    const std::vector<u8> good = spirv_of(compiled);
    vorn_FreeShader(compiled);
    ASSERT_GE(good.size(), 20u);
    std::vector<u8> wrong_magic = good;
    // Spoils one byte and leaves the size and everything behind it valid, so that only the test of
    // the magic number can refuse these bytes.
    wrong_magic[0] ^= 0xFF;

    struct BadCase {
        const char *what;
        const void *data;
        u64 size;
    };
    // Null comes with an acceptable size; 22 bytes exceed the header but are no multiple of 4; 16
    // bytes are whole words but one short of the five-word, 20-byte SPIR-V header.
    const BadCase bad[] = {
        {"null data", nullptr, 20},
        {"size 0", good.data(), 0},
        {"one byte", good.data(), 1},
        {"not whole words", good.data(), 22},
        {"shorter than the header", good.data(), 16},
        {"wrong magic", wrong_magic.data(), wrong_magic.size()},
    };
    const std::string log_before = vorn_test::read_log();
    CaptureStdout();  // the module refusals are reported as Vulkan errors
    for (const BadCase &c : bad) {
        vorn_handle handle = vorn_CreateShaderFromSPV(device, "bad", c.data, c.size, 0);
        EXPECT_EQ(handle.value, 0u) << c.what;
        EXPECT_EQ(handle.store, nullptr) << c.what;
        // Starts as a value that is not null, so finding VK_NULL_HANDLE afterwards proves that the
        // failing call wrote it.
        VkShaderModule module = (VkShaderModule)1;
        EXPECT_EQ(vorn__vk_create_shader_module(device, c.data, c.size, &module), VK_ERROR_INITIALIZATION_FAILED)
            << c.what;
        EXPECT_EQ(module, VK_NULL_HANDLE) << c.what;
    }
    // Google Test allows one capture of stdout at a time, so this one is ended although its text
    // is not looked at.
    GetCapturedStdout();
    EXPECT_EQ(vorn_test::read_log().find("Read shader bad"), std::string::npos);
    EXPECT_EQ(vorn__store_live_count(&device->shader_store), 0u);

    vorn_handle handle = vorn_CreateShaderFromSPV(device, "taken", good.data(), good.size(), VORN_SHADER_FRAGMENT);
    vorn_shader *shader = shader_of(handle);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(spirv_of(handle), good);
    EXPECT_EQ(shader->spirv_size, good.size());
    EXPECT_EQ(shader->kind, (u32)VORN_SHADER_FRAGMENT);
    EXPECT_EQ(shader->source, nullptr);
    EXPECT_NE(vorn_test::read_log().find("Read shader taken from memory and added to renderer shaders.\n"),
              std::string::npos);
    vorn_FreeShader(handle);
    vorn_FreeShader(handle);  // a stale handle does nothing
    EXPECT_EQ(shader_of(handle), nullptr);
    EXPECT_EQ(vorn__store_live_count(&device->shader_store), 0u);
}

// --- Whole-file reads ---

TEST(ShaderFiles, ReadFileCountsTheTerminatorOfTextAndKeepsSmallCapacities) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    const std::string folder = vorn_test::make_temp_folder("read_file");
    struct ReadCase {
        std::string content;
        u32 text;
        u32 count;
        u32 capacity;
    };
    // Text adds one for the terminator: "12345" counts 5 as bytes and 6 as text. In these cases
    // counts up to 2 get a capacity of 8, and from 3 up the capacity equals the count. The string
    // with a zero inside is given its length because a plain C string would end there.
    const ReadCase cases[] = {
        {"", 0, 0, 8},  {"x", 0, 1, 8}, {"12345", 0, 5, 5}, {std::string("a\0b", 3), 0, 3, 3},
        {"", 1, 1, 8},  {"x", 1, 2, 2}, {"12345", 1, 6, 6},
    };
    for (const ReadCase &c : cases) {
        const std::string path = folder + "/file";
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before it is read; opening it also empties what the previous case wrote.
        std::ofstream(path, std::ios::binary) << c.content;
        vorn_vector<u8> data = vorn__read_file(device, path.c_str(), c.text);
        // An empty file still gives a vector, as null is the answer for a failed read.
        ASSERT_NE(data, nullptr) << c.content.size() << " bytes, text " << c.text;
        EXPECT_EQ(vorn__vector_count(data), c.count) << c.content.size() << " bytes, text " << c.text;
        EXPECT_EQ(vorn__vector_capacity(data), c.capacity) << c.content.size() << " bytes, text " << c.text;
        EXPECT_EQ(std::string((const char *)data, c.content.size()), c.content);
        if (c.text) {
            EXPECT_EQ(data[c.count - 1], 0);
        }
        vorn__vector_release(device->allocator, &data);
    }
    EXPECT_EQ(vorn__read_file(device, (folder + "/missing").c_str(), 0), nullptr);
    EXPECT_EQ(vorn__read_file(device, folder.c_str(), 1), nullptr);  // a folder is no file
    std::filesystem::remove_all(folder);
}

// --- The disk cache, on a device of its own that caches shaders ---

class ShaderCache : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Held through pointers and freed in TearDownTestSuite; the builder is given their
        // characters, which therefore have to stay in place until vorn_EndDeviceBuilder has run.
        folder = new std::string(vorn_test::make_temp_folder("shader_cache"));
        shader_folder = new std::string(*folder + "/spv/");
        vorn_device_builder *builder = vorn_test::begin_device(VORN_DEVICE_FLAG_SHADER_CACHE | 0x4u | 0x40u);
        vorn_DeviceBuilderLogPath(builder, folder->c_str());
        builder->shader_folder = shader_folder->c_str();
        device = vorn_EndDeviceBuilder(builder);
    }
    static void TearDownTestSuite() {
        // The messages are read while the device exists, and the device goes before its folder,
        // which holds its log.
        if (device) {
            EXPECT_EQ(vorn_test::validation_messages(device), "");
            vorn_DestroyDevice(device);
        }
        std::filesystem::remove_all(*folder);
        delete folder;
        delete shader_folder;
        device = nullptr;
    }
    // The device is made once for the suite, and a fatal failure here keeps a test body from
    // running without it.
    void SetUp() override { ASSERT_NE(device, nullptr); }
    static std::string log() { return vorn_test::read_file(*folder + "/vorn_log.txt"); }
    // Rebuilds the path the way the library does, from folder, name and key. The key is made
    // without macros, so this finds files of shaders created without any. The path comes from the
    // device's allocator; the caller gets a copy and the original is freed here.
    static std::string cache_path(const char *name, const char *source, u32 kind) {
        char *path = nullptr;
        const std::string full = *shader_folder + name;
        const u64 key = vorn__shader_cache_key(source, kind, nullptr, 0);
        vorn__shader_cache_path(device->allocator, &path, full.c_str(), key);
        std::string copy = path ? path : "";
        vorn_FreeString(device->allocator, &path);
        return copy;
    }
    static size_t cache_files() {
        size_t n = 0;
        for (const auto &entry : std::filesystem::directory_iterator(*shader_folder)) n += entry.is_regular_file();
        return n;
    }
    static vorn_device *device;
    static std::string *folder;
    static std::string *shader_folder;
};
vorn_device *ShaderCache::device = nullptr;
std::string *ShaderCache::folder = nullptr;
std::string *ShaderCache::shader_folder = nullptr;

TEST_F(ShaderCache, SameSourceLoadsFromTheCacheAndAChangedSourceCompilesAgain) {
    const std::string loaded = "Loaded shader ui from cache.\n";
    // Set-up only names the shader folder, it does not make it, so the first cached shader is
    // expected to create it and log this line once.
    const std::string made = "Folder created successfully: " + *shader_folder + "\n";
    vorn_handle first = vorn_CreateShader(device, kUiVertex, 0, "ui", nullptr, 0, 0);
    const std::vector<u8> bytes = spirv_of(first);
    ASSERT_EQ(first_word(bytes), VORN_SPIRV_MAGIC);
    const std::string path = cache_path("ui", kUiVertex, 0);
    EXPECT_EQ(path.rfind(*shader_folder + "ui.", 0), 0u) << path;
    // Between the name and .spv stand 16 characters, the width of a 64-bit key written in
    // hexadecimal with leading zeros.
    EXPECT_EQ(path.size(), shader_folder->size() + strlen("ui.") + 16 + strlen(".spv")) << path;
    EXPECT_EQ(vorn_test::read_file(path), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(count_of(log(), made), 1u);
    EXPECT_EQ(count_of(log(), loaded), 0u);
    vorn_FreeShader(first);

    vorn_handle second = vorn_CreateShader(device, kUiVertex, 0, "ui", nullptr, 0, 0);
    EXPECT_EQ(spirv_of(second), bytes);
    EXPECT_STREQ(shader_of(second)->source, kUiVertex);
    EXPECT_EQ(count_of(log(), loaded), 1u);
    vorn_FreeShader(second);

    // A changed source, another kind and other macros under the same name
    // each compile to a file of their own; the folder already exists, so no
    // second line.
    std::string moved = kUiVertex;
    // The replacement has the same length of 8 characters and alters one digit, so the key has to
    // depend on the text itself and not just on its size.
    moved.replace(moved.find("0.0, 1.0"), 8, "0.5, 1.0");
    vorn_handle changed = vorn_CreateShader(device, moved.c_str(), 0, "ui", nullptr, 0, 0);
    vorn_handle fragment = vorn_CreateShader(device, kUiFragment, 1, "ui", nullptr, 0, 0);
    vorn_handle scaled2 = vorn_CreateShader(device, kScaleCompute, 2, "ui", kScale2, 1, 0);
    vorn_handle scaled3 = vorn_CreateShader(device, kScaleCompute, 2, "ui", kScale3, 1, 0);
    EXPECT_NE(spirv_of(changed), bytes);
    EXPECT_NE(spirv_of(fragment), bytes);
    EXPECT_NE(spirv_of(scaled2), spirv_of(scaled3));
    EXPECT_EQ(count_of(log(), loaded), 1u);
    EXPECT_EQ(count_of(log(), made), 1u);
    // The first shader, the changed one, the fragment shader and the two scaled ones make five.
    // The count covers the whole folder, so tests that cache other shaders there have to run after
    // this one.
    EXPECT_EQ(cache_files(), 5u);
    // With the cache disabled nothing is read or written.
    vorn_handle uncached = vorn_CreateShader(device, kUiVertex, 0, "ui", nullptr, 0, 1);
    EXPECT_EQ(spirv_of(uncached), bytes);
    EXPECT_EQ(count_of(log(), loaded), 1u);
    EXPECT_EQ(cache_files(), 5u);
    for (vorn_handle h : {changed, fragment, scaled2, scaled3, uncached}) vorn_FreeShader(h);
}

// A cache file that does not hold SPIR-V is compiled over and replaced.
TEST_F(ShaderCache, CachedBytesThatAreNotSpirvAreCompiledOver) {
    // An empty file, 17 bytes of text, and the SPIR-V magic number in little-endian order with no
    // header behind it: the last shows that a right first word is not enough.
    const char *const contents[] = {"", "not SPIR-V at all", "\x03\x02\x23\x07"};
    for (const char *content : contents) {
        vorn_handle handle = vorn_CreateShader(device, kUiFragment, 1, "frag", nullptr, 0, 0);
        const std::vector<u8> bytes = spirv_of(handle);
        vorn_FreeShader(handle);
        const std::string path = cache_path("frag", kUiFragment, 1);
        std::ofstream(path, std::ios::binary) << content;
        // Taken after the first creation, which from the second round on loads the file that the
        // round before repaired.
        const size_t loads = count_of(log(), "Loaded shader frag from cache.\n");

        handle = vorn_CreateShader(device, kUiFragment, 1, "frag", nullptr, 0, 0);
        EXPECT_EQ(spirv_of(handle), bytes) << '"' << content << '"';
        EXPECT_EQ(count_of(log(), "Loaded shader frag from cache.\n"), loads) << '"' << content << '"';
        EXPECT_EQ(vorn_test::read_file(path), std::string(bytes.begin(), bytes.end()));
        vorn_FreeShader(handle);
    }
}

// A cache file that cannot be written is logged; the shader stays usable.
TEST_F(ShaderCache, UnwritableCacheIsLoggedAndTheShaderStillMade) {
    // Two levels are missing, and the test expects the library to leave them so: the file cannot
    // be opened and no folder line is logged.
    const std::string missing = *folder + "/no/such/";
    ASSERT_TRUE(vorn_SetString(device->allocator, &device->shader_path, missing.c_str()));
    // The setting is a pointer to the string's characters, so it is set again whenever the string
    // is replaced.
    device->settings.shader_folder = device->shader_path;
    vorn_handle handle = vorn_CreateShader(device, kUiVertex, 0, "lost", nullptr, 0, 0);
    EXPECT_EQ(first_word(spirv_of(handle)), VORN_SPIRV_MAGIC);
    char *path = nullptr;
    vorn__shader_cache_path(device->allocator, &path, (missing + "lost").c_str(),
                            vorn__shader_cache_key(kUiVertex, 0, nullptr, 0));
    EXPECT_NE(log().find(std::string("Failed to open file for writing: ") + path + "\n"), std::string::npos);
    EXPECT_EQ(log().find("Folder created successfully: " + missing), std::string::npos);
    vorn_FreeString(device->allocator, &path);
    vorn_FreeShader(handle);
    // The device is shared by the suite, so its folder is put back for the tests that follow.
    ASSERT_TRUE(vorn_SetString(device->allocator, &device->shader_path, shader_folder->c_str()));
    device->settings.shader_folder = device->shader_path;
}

// With no shader folder the name is the path as given.
TEST_F(ShaderCache, EmptyFolderLeavesTheNameAsGiven) {
    ASSERT_TRUE(vorn_SetString(device->allocator, &device->shader_path, ""));
    device->settings.shader_folder = device->shader_path;
    // A full path, so that without a folder in front of it the cache file still lands in the
    // temporary folder and is removed with it.
    const std::string name = *folder + "/plain";
    vorn_handle handle = vorn_CreateShader(device, kUiVertex, 0, name.c_str(), nullptr, 0, 0);
    ASSERT_NE(shader_of(handle), nullptr);
    EXPECT_EQ(std::string(shader_of(handle)->name), name);
    char *path = nullptr;
    vorn__shader_cache_path(device->allocator, &path, name.c_str(), vorn__shader_cache_key(kUiVertex, 0, nullptr, 0));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    vorn_FreeString(device->allocator, &path);
    vorn_FreeShader(handle);
    ASSERT_TRUE(vorn_SetString(device->allocator, &device->shader_path, shader_folder->c_str()));
    device->settings.shader_folder = device->shader_path;
}

}  // namespace
