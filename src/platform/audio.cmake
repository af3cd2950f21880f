# Sound service: the software mixer, the WAVE reader, the compressed-sound
# decoders and MIDI music. The output itself lives in the backends.
pkg_check_modules(KVO_AUDIO REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswresample vorbisfile)
# FluidSynth: only its header at build time; MIDI music loads the library
# when first opened (midi_music.cpp), so start-up does not.
pkg_check_modules(KVO_FLUIDSYNTH REQUIRED fluidsynth)
file(GLOB audio_srcs CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/sound*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mixer*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/wave*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/media_decode*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/midi_music*.cpp)
add_library(kvo_platform_audio STATIC ${audio_srcs})
target_link_libraries(kvo_platform_audio PUBLIC kvo_platform_core PkgConfig::KVO_AUDIO Threads::Threads
  ${CMAKE_DL_LIBS})
target_include_directories(kvo_platform_audio PRIVATE ${KVO_FLUIDSYNTH_INCLUDE_DIRS})
set_property(GLOBAL APPEND PROPERTY KVO_GAME_LIBS kvo_platform_audio)
# The backends' outputs call MixerRender.
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  CALL target_link_libraries kvo_backend_headless PUBLIC kvo_platform_audio)
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  CALL target_link_libraries kvo_backend_sdl PUBLIC kvo_platform_audio)
