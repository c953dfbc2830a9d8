# Gathers the plug-in bundle's resources (run with cmake -P):
#   BUNDLE, RESOURCES (the build's resource folder), ENGINE (the engine library), MODULE (the
#   plug-in module) and MODULE_INFO_TOOL (writes moduleinfo.json from the module's factory).
set(contents ${BUNDLE}/Contents)
set(product ${contents}/Resources/halvernv_vst3)
file(MAKE_DIRECTORY ${product})
file(GLOB entries RELATIVE ${RESOURCES} ${RESOURCES}/*)
foreach(entry ${entries})
  if(NOT entry STREQUAL "Presets")
    file(COPY ${RESOURCES}/${entry} DESTINATION ${product})
  endif()
endforeach()
# The factory presets as the build made them, without presets of earlier builds.
file(REMOVE_RECURSE ${contents}/Resources/Presets)
if(EXISTS ${RESOURCES}/Presets)
  file(COPY ${RESOURCES}/Presets DESTINATION ${contents}/Resources)
endif()
file(COPY ${ENGINE} DESTINATION ${product})
execute_process(COMMAND ${MODULE_INFO_TOOL} ${MODULE} ${contents}/Resources/moduleinfo.json
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "moduleinfo.json could not be written (${result})")
endif()
