# Graphics services: surfaces, the software 3D device, window-font text
# (FreeType and fontconfig), the BMP and TGA decoders, image plug-ins and the
# bitmap resources compiled into the program.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# Bitmap resources: "<number>|<name>|<file>" entries. The pictures come from a
# generator at build time; KVO_RESOURCE_GENERATOR names the command that makes
# them into KVO_RESOURCE_DIR (a placeholder until the real pictures exist).
set(KVO_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${KVO_RESOURCE_DIR})
if(NOT DEFINED KVO_RESOURCE_ENTRIES)
  set(KVO_RESOURCE_ENTRIES
    "107|STARTUP|${KVO_RESOURCE_DIR}/startup107.bmp"
    "102|ICON|${KVO_RESOURCE_DIR}/icon102.bmp")
  set(KVO_RESOURCE_FILES ${KVO_RESOURCE_DIR}/startup107.bmp ${KVO_RESOURCE_DIR}/icon102.bmp)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(OUTPUT ${KVO_RESOURCE_FILES}
    COMMAND kvo_gen_skin --resources ${KVO_RESOURCE_DIR} /usr/share/fonts/truetype/dejavu
    DEPENDS kvo_gen_skin
    COMMENT "Painting the start-up picture and icon (assets/generate)" VERBATIM)
endif()
set(KVO_RESOURCE_SOURCE ${CMAKE_BINARY_DIR}/generated/resources_data.cpp)
# Entries travel to the script joined by '^' (a ';' would split the argument).
string(REPLACE ";" "^" resource_entries "${KVO_RESOURCE_ENTRIES}")
add_custom_command(OUTPUT ${KVO_RESOURCE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${KVO_RESOURCE_SOURCE} "-DENTRIES=${resource_entries}"
    -P ${CMAKE_CURRENT_LIST_DIR}/resources_embed.cmake-script
  DEPENDS ${KVO_RESOURCE_FILES} ${CMAKE_CURRENT_LIST_DIR}/resources_embed.cmake-script
  COMMENT "Compiling bitmap resources into a source file" VERBATIM)

file(GLOB gfx_srcs CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/surface*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raster*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tga*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_plugin*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources*.cpp)
add_library(kvo_platform_gfx STATIC ${gfx_srcs} ${KVO_RESOURCE_SOURCE})
target_link_libraries(kvo_platform_gfx PUBLIC kvo_platform_core kvo_platform_decoders PkgConfig::FREETYPE PkgConfig::FONTCONFIG ${CMAKE_DL_LIBS})
set_property(GLOBAL APPEND PROPERTY KVO_GAME_LIBS kvo_platform_gfx)

# The decoders alone, for the fuzz targets.
add_library(kvo_platform_decoders STATIC ${CMAKE_CURRENT_LIST_DIR}/bmp.cpp ${CMAKE_CURRENT_LIST_DIR}/tga.cpp)
# LoadBmpFile reads through the files service.
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_LIST_DIR}
  CALL target_link_libraries kvo_platform_decoders PUBLIC kvo_platform_core)

# The presentation benchmark drives SDL's software renderer itself (the bench
# program runs on the headless backend, which has no SDL presentation).
function(kvo_gfx_bench_sdl)
  if(TARGET kvo_bench)
    pkg_check_modules(KVO_BENCH_SDL2 REQUIRED IMPORTED_TARGET sdl2)
    target_link_libraries(kvo_bench PRIVATE PkgConfig::KVO_BENCH_SDL2)
    target_compile_definitions(kvo_bench PRIVATE KVO_BENCH_SDL=1)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kvo_gfx_bench_sdl)
