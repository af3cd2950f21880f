# Video service: decodes the frames of a chart's background video (libavformat
# and libavcodec on their own threads, libswscale for the picture format).
pkg_check_modules(KVO_VIDEO REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
file(GLOB video_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/video_decode*.cpp)
add_library(kvo_platform_video STATIC ${video_srcs})
target_link_libraries(kvo_platform_video PUBLIC kvo_platform_core PkgConfig::KVO_VIDEO Threads::Threads)
set_property(GLOBAL APPEND PROPERTY KVO_GAME_LIBS kvo_platform_video)
