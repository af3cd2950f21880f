# Core services every subsystem uses: files and names, text conversion, the
# profile (key=value) files, the program's folders.
file(GLOB core_srcs CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/files*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_codec*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/profile*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/random*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/load_budget*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/worker_pool*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/program*.cpp)
if(NOT core_srcs)
  set(core_srcs ${CMAKE_SOURCE_DIR}/src/empty.cpp)
endif()
add_library(kvo_platform_core STATIC ${core_srcs})
set_property(GLOBAL APPEND PROPERTY KVO_GAME_LIBS kvo_platform_core)
