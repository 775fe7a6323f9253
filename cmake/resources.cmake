# The editor's resources package, ${CMAKE_BINARY_DIR}/bin/resources.pkg, built
# as part of `all` and rebuilt when any input changes:
# - the SPIR-V shaders, compiled from shaders/ with glslc and checked with
#   spirv-val when it is found;
# - the fonts: Lato from Debian's fonts-lato and the icon font of the npm
#   package lucide-static (fetched by scripts/setup into build/third_party/;
#   cmake/fonts.cmake names them);
# - "preset_emitters.fyr" and "window_layouts.dat", made by the packer;
# - the help pages under docs/, as "docs/<path>".
# The packer (tools/resources/) is a host program built on the particle
# library's package writer; it writes the window layouts with the dock
# layer's tree writer (editor/ui/dock), so that there is one format.

find_package(Vulkan 1.3 REQUIRED COMPONENTS glslc)
find_program(FYR_SPIRV_VAL spirv-val)

set(FYR_RESOURCES_PKG ${CMAKE_BINARY_DIR}/bin/resources.pkg)
set(fyr_spirv_dir ${CMAKE_BINARY_DIR}/resources/spirv)
set(fyr_shader_dir ${PROJECT_SOURCE_DIR}/shaders)

# --- Shaders: entry name and GLSL source under shaders/ -----------------------

set(fyr_shader_entries
    fyr_static_sprite_frag.spv=static_sprite.frag
    fyr_solid_sprite.spv=solid_sprite.frag
    fyr_alpha_sprite.spv=alpha_sprite.frag
    fyr_anim_billboard_vert.spv=anim_billboard.vert
    fyr_imgui_frag.spv=shape_preview.frag
    ground_grid.spv=ground_grid.frag
    ground_grid_vert.spv=ground_grid.vert
    fullscreen.spv=fullscreen.vert
    tonemap.spv=tonemap.frag
    composite_bloom_frag.spv=composite_bloom.frag
    composite_soft_particles_frag.spv=composite_soft_particles.frag
    widget_vert.spv=widget.vert
    widget_frag.spv=widget.frag
    widget_mesh_vert.spv=widget_mesh.vert
    widget_line_vert.spv=widget_line.vert
    widget_line_frag.spv=widget_line.frag
    fyr_frag.spv=sparkweave.frag
    fyr_vertex.spv=sparkweave3d.vert
    fyr_ribbon_frag.spv=ribbon.frag
    fyr_ribbon_vert.spv=ribbon_3d.vert
    fyr_ribbon_comp.spv=ribbons.comp
    sprite_data_playback.comp.spv=sprite_data_playback.comp
    ribbon_data_playback.comp.spv=ribbon_data_playback.comp
    sprite_data_bounding_box.comp.spv=sprite_data_bounding_box.comp
    ribbon_data_bounding_box.comp.spv=ribbon_data_bounding_box.comp
    downsample_comp.spv=downsample.comp
    upsample_comp.spv=upsample.comp
    compute.comp.spv=compute.comp)

set(fyr_package_entries)
set(fyr_package_inputs)
foreach(pair ${fyr_shader_entries})
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 0 entry)
  list(GET parts 1 source)
  set(spirv ${fyr_spirv_dir}/${entry})
  set(validate)
  if(FYR_SPIRV_VAL)
    set(validate COMMAND ${FYR_SPIRV_VAL} --target-env vulkan1.2 ${spirv})
  endif()
  add_custom_command(
    OUTPUT ${spirv}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fyr_spirv_dir}
    COMMAND Vulkan::glslc --target-env=vulkan1.2 -O -MD -MF ${spirv}.d -MT ${spirv}
            ${fyr_shader_dir}/${source} -o ${spirv}
    ${validate}
    DEPENDS ${fyr_shader_dir}/${source}
    DEPFILE ${spirv}.d
    COMMENT "Compiling shader ${source} to ${entry}"
    VERBATIM)
  list(APPEND fyr_package_entries ${entry}=${spirv})
  list(APPEND fyr_package_inputs ${spirv})
endforeach()

# --- Fonts ----------------------------------------------------------------------

# The font list and its check: cmake/fonts.cmake (read before project()).
foreach(pair ${fyr_fonts})
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 1 file)
  list(APPEND fyr_package_inputs ${file})
endforeach()
list(APPEND fyr_package_entries ${fyr_fonts})

# --- Help pages -----------------------------------------------------------------

file(GLOB_RECURSE fyr_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*)
foreach(file ${fyr_docs})
  file(RELATIVE_PATH entry ${PROJECT_SOURCE_DIR} ${file})
  list(APPEND fyr_package_entries ${entry}=${file})
  list(APPEND fyr_package_inputs ${file})
endforeach()

# --- The packer and the package ---------------------------------------------------

add_executable(fyr_pack_resources
  ${PROJECT_SOURCE_DIR}/tools/resources/pack_resources.cpp
  ${PROJECT_SOURCE_DIR}/tools/resources/preset_library.cpp
  ${PROJECT_SOURCE_DIR}/tools/resources/window_layouts.cpp)
target_include_directories(fyr_pack_resources PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fyr_pack_resources PRIVATE sparkweave fyr_dock)
set_target_properties(fyr_pack_resources PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# A ThreadSanitizer program needs the classic address layout to start.
set(fyr_tool_launcher)
if(FYR_SANITIZE STREQUAL "thread")
  set(fyr_tool_launcher setarch ${CMAKE_HOST_SYSTEM_PROCESSOR} -R)
endif()

list(APPEND fyr_package_entries
  preset_emitters.fyr=@preset_library
  window_layouts.dat=@window_layouts)
add_custom_command(
  OUTPUT ${FYR_RESOURCES_PKG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
  COMMAND ${fyr_tool_launcher} $<TARGET_FILE:fyr_pack_resources> ${FYR_RESOURCES_PKG} ${fyr_package_entries}
  DEPENDS fyr_pack_resources ${fyr_package_inputs}
  COMMENT "Packing resources.pkg"
  VERBATIM)
add_custom_target(fyr_resources ALL DEPENDS ${FYR_RESOURCES_PKG})

# Test builds stop at start-up when an expected entry is missing; release
# builds keep running without it.
if(FYR_BUILD_TESTS)
  target_compile_definitions(fyr_editor PRIVATE FYR_STRICT_RESOURCES=1)
endif()

# The editor's tests find the package, the installed Lato font and the icon
# font's code point list through definitions; the test support target is made
# later (tests/editor), so this runs when the top-level directory is done.
function(fyr_wire_resource_tests)
  if(NOT TARGET editor_test_support)
    return()
  endif()
  target_compile_definitions(editor_test_support INTERFACE
    FYR_RESOURCES_PKG="${FYR_RESOURCES_PKG}"
    FYR_LATO_REGULAR_TTF="${FYR_LATO_DIR}/Lato-Regular.ttf"
    FYR_LUCIDE_CODEPOINTS="${FYR_LUCIDE_DIR}/font/codepoints.json")
  add_dependencies(editor_test_support fyr_resources)
  if(TARGET editor_icons_test)
    find_package(Freetype REQUIRED)
    target_link_libraries(editor_icons_test PRIVATE Freetype::Freetype)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL fyr_wire_resource_tests)
