# Input service: the backend-neutral MIDI state table and message decoding;
# the devices themselves live in the backends.
file(GLOB input_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/input*.cpp)
add_library(kvo_platform_input STATIC ${input_srcs})
set_property(GLOBAL APPEND PROPERTY KVO_GAME_LIBS kvo_platform_input)
