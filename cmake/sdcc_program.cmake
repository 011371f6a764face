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
