# JUCE (Debian's 7.0.5 modules) as plain static libraries, and the VST3 SDK subset that JUCE
# carries as a static library of its own. The plug-in object is written against the SDK
# directly, so JUCE's plug-in wrapper is never used.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

set(VOLMANE_JUCE_DEFINES
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0 JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0 JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_PLUGINHOST_VST=0 JUCE_PLUGINHOST_LADSPA=0 JUCE_PLUGINHOST_LV2=0 JUCE_JACK=0
    JUCE_MODAL_LOOPS_PERMITTED=0)
# On Linux jassert is silent unless assertions are logged; tests and debug builds want them.
if(VOLMANE_TEST_BUILD OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  list(APPEND VOLMANE_JUCE_DEFINES JUCE_LOG_ASSERTIONS=1)
endif()

function(volmane_juce_library target)
  add_library(${target} STATIC)
  target_link_libraries(${target} PRIVATE ${ARGN} juce::juce_recommended_config_flags)
  # The module targets are INTERFACE libraries that compile their sources into whoever links
  # them. Consumers get their include folder, defines and system libraries, never the sources.
  set(system_libs juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
  set(module_defines LINUX=1)
  foreach(module ${ARGN})
    string(REPLACE "juce::" "" name ${module})
    list(APPEND module_defines JUCE_MODULE_AVAILABLE_${name}=1)
    get_target_property(libs ${name} INTERFACE_LINK_LIBRARIES)
    foreach(lib ${libs})
      if(NOT lib MATCHES "^juce_" AND NOT lib MATCHES "^juce::juce_")
        list(APPEND system_libs ${lib})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES system_libs)
  target_include_directories(${target} SYSTEM PUBLIC ${JUCE_MODULES_DIR})
  target_link_libraries(${target} PUBLIC ${system_libs} Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(${target} PUBLIC ${VOLMANE_JUCE_DEFINES} ${module_defines}
                             "$<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,_NDEBUG=1>")
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # JUCE's own sources are not ours to keep warning-free.
  target_compile_options(${target} PRIVATE -w)
endfunction()

# The plug-in module's JUCE: no plug-in hosting.
volmane_juce_library(volmane_juce
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_opengl juce::juce_audio_basics
    juce::juce_audio_formats)

# Test hosts and tools: the same plus devices and VST3 hosting. juce_audio_processors
# compiles the SDK's sources itself, so this library is never linked beside vst3sdk.
volmane_juce_library(volmane_juce_host
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_opengl juce::juce_audio_basics
    juce::juce_audio_formats juce::juce_audio_devices juce::juce_audio_processors)
target_compile_definitions(volmane_juce_host PUBLIC JUCE_PLUGINHOST_VST3=1)

set(VOLMANE_VST3_SDK ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)

# A ThreadSanitizer build makes only what its tests need.
if(VOLMANE_SANITIZE STREQUAL "thread")
  set_target_properties(volmane_juce volmane_juce_host PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
