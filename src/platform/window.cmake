# Window service: the portable message queue and message-box fallback; the
# window itself lives in the backends.
file(GLOB window_srcs CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/window*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/message_box*.cpp)
add_library(kvo_platform_window STATIC ${window_srcs})
target_link_libraries(kvo_platform_window PUBLIC kvo_platform_core)
set_property(GLOBAL APPEND PROPERTY KVO_GAME_LIBS kvo_platform_window)
# Both backends call the queue; link it once they exist (defined after the
# fragments), so any program on a backend has the whole service.
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  CALL target_link_libraries kvo_backend_headless PUBLIC kvo_platform_window)
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  CALL target_link_libraries kvo_backend_sdl PUBLIC kvo_platform_window)
