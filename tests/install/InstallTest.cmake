# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P InstallTest.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(file bin/halvex-max bin/halvex-inspect maxroot/plugins/HalvexExporter-64.dle
    maxroot/plugins/Ostrel-64.dll maxroot/plugins/VelmarFont.ttc share/halvex-exporter/examples/walker.gltf)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The installed program and the build's export the same scene with the same
# options; the installed one finds its libraries and plug-in root by its own
# location (its run paths are the installed ones).
set(scene ${prefix}/share/halvex-exporter/examples/walker.gltf)
foreach(run installed built)
  if(run STREQUAL installed)
    set(program ${prefix}/bin/halvex-max)
  else()
    set(program ${BUILD_DIR}/bin/halvex-max)
  endif()
  file(MAKE_DIRECTORY ${WORK_DIR}/${run})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
      ${program} --press export --coord meteor --no-merge-action ${scene} ${WORK_DIR}/${run}/walker.skc
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} exited with ${rc}\n${out}\n${err}")
  endif()
endforeach()

foreach(ext skc bnc amb)
  file(READ ${WORK_DIR}/installed/walker.${ext} installed HEX)
  file(READ ${WORK_DIR}/built/walker.${ext} built HEX)
  if(installed STREQUAL "")
    message(FATAL_ERROR "walker.${ext}: the installed program wrote nothing")
  endif()
  if(NOT installed STREQUAL built)
    message(FATAL_ERROR "walker.${ext}: the installed program's file differs from the build's")
  endif()
endforeach()
message(STATUS "installed halvex-max exported the example")
