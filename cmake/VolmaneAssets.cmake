# Resources the build makes or gathers for the plug-in: they land in the build tree's resource
# folder, from which the bundle is assembled and in which the tests find them.
#   VOLMANE_RESOURCES_BUILD_DIR   the folder (${CMAKE_BINARY_DIR}/halvernv/resources)
#   volmane_resources             the target that makes all of them
#   volmane_copy_resource(name source destination)
#   volmane_add_icon_font(name destination icon_folder)
#   volmane_add_image_strip(name destination frame_files...)
#   volmane_add_rendered_strip(name destination script frame_count size)
# Destinations are relative to the resource folder ("fonts/Volmane.ttf"), or absolute paths
# for files that are no resource of the plug-in (test data).
include_guard(GLOBAL)

# Cache entries, so that every folder sees them whichever folder included this file first.
set(VOLMANE_RESOURCES_BUILD_DIR ${CMAKE_BINARY_DIR}/halvernv/resources CACHE INTERNAL "Resource folder of the build")
set(VOLMANE_ASSET_SCRIPTS ${CMAKE_SOURCE_DIR}/jucevolmanelib/src/graphics/assets CACHE INTERNAL "Asset scripts")
if(NOT TARGET volmane_resources)
  add_custom_target(volmane_resources ALL)
endif()

# A Python 3 that has fontTools (Debian's python3-fonttools): the system's interpreter first,
# since a user's own Python on the PATH may lack it.
if(NOT VOLMANE_ASSET_PYTHON)
  find_program(VOLMANE_PYTHON_SYSTEM python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(VOLMANE_PYTHON_PATH python3)
  foreach(candidate ${VOLMANE_PYTHON_SYSTEM} ${VOLMANE_PYTHON_PATH})
    execute_process(COMMAND ${candidate} -c "import fontTools"
                    RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
    if(missing EQUAL 0)
      set(VOLMANE_ASSET_PYTHON ${candidate} CACHE FILEPATH "Python 3 with fontTools for the asset scripts")
      break()
    endif()
  endforeach()
  if(NOT VOLMANE_ASSET_PYTHON)
    message(FATAL_ERROR "No python3 with fontTools found: install python3-fonttools (scripts/deps.sh)")
  endif()
endif()

function(_volmane_resource_output destination result)
  if(IS_ABSOLUTE ${destination})
    set(${result} ${destination} PARENT_SCOPE)
  else()
    set(${result} ${VOLMANE_RESOURCES_BUILD_DIR}/${destination} PARENT_SCOPE)
  endif()
endfunction()

function(_volmane_resource_target name output)
  add_custom_target(${name} DEPENDS ${output})
  add_dependencies(volmane_resources ${name})
endfunction()

function(volmane_copy_resource name source destination)
  _volmane_resource_output(${destination} output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
                     DEPENDS ${source}
                     COMMENT "Resource ${destination}")
  _volmane_resource_target(${name} ${output})
endfunction()

function(volmane_add_icon_font name destination icon_folder)
  _volmane_resource_output(${destination} output)
  file(GLOB icons CONFIGURE_DEPENDS ${icon_folder}/*.svg)
  get_filename_component(output_folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${output_folder}
                     COMMAND ${VOLMANE_ASSET_PYTHON} ${VOLMANE_ASSET_SCRIPTS}/make_icon_font.py ${output} ${icon_folder}
                     DEPENDS ${VOLMANE_ASSET_SCRIPTS}/make_icon_font.py ${icons}
                     COMMENT "Icon font ${destination}")
  _volmane_resource_target(${name} ${output})
endfunction()

function(volmane_add_image_strip name destination)
  _volmane_resource_output(${destination} output)
  get_filename_component(output_folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${output_folder}
                     COMMAND ${VOLMANE_ASSET_PYTHON} ${VOLMANE_ASSET_SCRIPTS}/pack_qstr.py ${output} ${ARGN}
                     DEPENDS ${VOLMANE_ASSET_SCRIPTS}/pack_qstr.py ${ARGN}
                     COMMENT "Image strip ${destination}")
  _volmane_resource_target(${name} ${output})
endfunction()

# Frames rendered by a script (called as: script OUTPUT_PREFIX FRAME_COUNT SIZE, writing
# OUTPUT_PREFIX1.png ...) and packed into a strip; the frames stay in the build folder.
function(volmane_add_rendered_strip name destination script frame_count size)
  set(prefix ${CMAKE_CURRENT_BINARY_DIR}/frames/${name}/frame)
  set(frames)
  foreach(i RANGE 1 ${frame_count})
    list(APPEND frames ${prefix}${i}.png)
  endforeach()
  add_custom_command(OUTPUT ${frames}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/frames/${name}
                     COMMAND ${VOLMANE_ASSET_PYTHON} ${script} ${prefix} ${frame_count} ${size}
                     DEPENDS ${script}
                     COMMENT "Frames of ${destination}")
  volmane_add_image_strip(${name} ${destination} ${frames})
endfunction()
