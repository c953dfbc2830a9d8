# Installs the plug-in bundle for the current user (run with cmake -P; BUNDLE: the bundle):
# ~/.vst3/halvernv_vst3.vst3, replacing an earlier installation whole.
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
  message(FATAL_ERROR "HOME is not set: no ~/.vst3 to install into")
endif()
get_filename_component(name ${BUNDLE} NAME)
set(target $ENV{HOME}/.vst3/${name})
file(REMOVE_RECURSE ${target})
file(MAKE_DIRECTORY $ENV{HOME}/.vst3)
file(COPY ${BUNDLE} DESTINATION $ENV{HOME}/.vst3)
message(STATUS "Installed ${target}")
