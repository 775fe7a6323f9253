# Dear ImGui from Debian's libimgui-dev (1.86): the core, its GLFW platform
# back end and the FreeType font builder, all inside libimgui.a. The archive
# needs FreeType, GLFW and Vulkan after it on the link line, in this order, so
# it is wrapped in one INTERFACE target that the editor links.
if(NOT TARGET fyr_imgui)
  find_package(Freetype REQUIRED)
  find_package(glfw3 3.3 REQUIRED)
  find_package(Vulkan 1.3 REQUIRED)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  add_library(fyr_imgui INTERFACE)
  target_link_libraries(fyr_imgui INTERFACE PkgConfig::IMGUI Freetype::Freetype glfw Vulkan::Vulkan)
  # The toolkit's ImVec2 arithmetic, for every source alike: it must be set
  # before the first include of imgui_internal.h, which may come from a
  # precompiled header. Defined empty, so that a source's own
  # `#define IMGUI_DEFINE_MATH_OPERATORS` repeats it harmlessly.
  target_compile_definitions(fyr_imgui INTERFACE IMGUI_DEFINE_MATH_OPERATORS=)
endif()
