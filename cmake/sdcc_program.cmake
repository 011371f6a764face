# sdcc-built 8051 programs for the tests.
#   zelkar_sdcc_program(OUT_VAR SOURCE OUTPUT_DIR NAME [sdcc flags...])
# compiles SOURCE into OUTPUT_DIR/NAME.ihx (with the .map and .cdb beside it)
# and appends the .ihx to OUT_VAR in the caller's scope.
find_program(ZELKAR_SDCC sdcc REQUIRED)

function(zelkar_sdcc_program out_var source output_dir name)
  file(MAKE_DIRECTORY ${output_dir})
  add_custom_command(
    OUTPUT ${output_dir}/${name}.ihx ${output_dir}/${name}.map
    COMMAND ${ZELKAR_SDCC} -mmcs51 --model-small ${ARGN} -o ${name}.ihx ${source}
    WORKING_DIRECTORY ${output_dir}
    DEPENDS ${source}
    COMMENT "sdcc ${name}.ihx")
  set(${out_var} ${${out_var}} ${output_dir}/${name}.ihx PARENT_SCOPE)
endfunction()

# A program laid out as sdcc users lay out a project: SOURCE copied to
# PROJECT_DIR/src/NAME.c and compiled into PROJECT_DIR/build/NAME.ihx, with
# sdcc run where FROM says: ROOT runs "sdcc -o build/ src/NAME.c" in
# PROJECT_DIR, BUILD runs "sdcc ../src/NAME.c" in PROJECT_DIR/build.
#   zelkar_sdcc_project(OUT_VAR SOURCE PROJECT_DIR NAME FROM [sdcc flags...])
function(zelkar_sdcc_project out_var source project_dir name from)
  file(MAKE_DIRECTORY ${project_dir}/src ${project_dir}/build)
  if(from STREQUAL "ROOT")
    set(run_in ${project_dir})
    set(arguments -o build/ src/${name}.c)
  elseif(from STREQUAL "BUILD")
    set(run_in ${project_dir}/build)
    set(arguments ../src/${name}.c)
  else()
    message(FATAL_ERROR "zelkar_sdcc_project: FROM is ROOT or BUILD, not ${from}")
  endif()
  add_custom_command(
    OUTPUT ${project_dir}/build/${name}.ihx ${project_dir}/build/${name}.cdb ${project_dir}/src/${name}.c
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${project_dir}/src/${name}.c
    COMMAND ${ZELKAR_SDCC} -mmcs51 --model-small ${ARGN} ${arguments}
    WORKING_DIRECTORY ${run_in}
    DEPENDS ${source}
    COMMENT "sdcc ${name}.ihx in ${run_in}")
  set(${out_var} ${${out_var}} ${project_dir}/build/${name}.ihx PARENT_SCOPE)
endfunction()
