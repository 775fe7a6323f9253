# The fonts of the editor's resources package: Lato from Debian's fonts-lato
# and the icon font of the npm package lucide-static, which scripts/setup
# fetches into build/third_party/ (kept out of git). Included before project(),
# so that a tree without them (a fresh clone) stops at once and says what to
# run, before any compiler or package is looked for.

# The icon font's pinned version: scripts/setup reads it from this line.
set(FYR_LUCIDE_VERSION 1.87.0)

set(FYR_LATO_DIR /usr/share/fonts/truetype/lato CACHE PATH "Folder of Debian's Lato fonts (fonts-lato)")
get_filename_component(fyr_tree ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(FYR_LUCIDE_DIR ${fyr_tree}/build/third_party/lucide-static-${FYR_LUCIDE_VERSION}/package
    CACHE PATH "The unpacked lucide-static package (scripts/setup fetches it)")
set(fyr_fonts
    fonts/Lato-Regular.ttf=${FYR_LATO_DIR}/Lato-Regular.ttf
    fonts/Lato-Italic.ttf=${FYR_LATO_DIR}/Lato-Italic.ttf
    fonts/Lato-Black.ttf=${FYR_LATO_DIR}/Lato-Black.ttf
    fonts/Lucide.ttf=${FYR_LUCIDE_DIR}/font/lucide.ttf)
foreach(pair ${fyr_fonts})
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 1 file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Font file ${file} is missing: run scripts/setup "
                        "(fonts-lato, lucide-static ${FYR_LUCIDE_VERSION}).")
  endif()
endforeach()
