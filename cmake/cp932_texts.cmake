# The program holds its own texts as code page 932 bytes. A source of texts
# is written in UTF-8, and what is compiled is a copy of it in the build
# folder with its literals converted (cp932_literals.py): this is the one
# place where that conversion is made.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Adds the converted copy of SOURCE (relative to the calling folder) to TARGET.
function(vantrel_cp932_texts target source)
  get_filename_component(name ${source} NAME)
  set(input ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  get_filename_component(folder ${input} DIRECTORY)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/cp932/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/cp932
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/cp932_literals.py ${input} ${output}
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/cp932_literals.py
    COMMENT "Converting the texts of ${source} to code page 932"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  # Its includes are looked up beside the source, as for any other file.
  set_source_files_properties(${output} PROPERTIES INCLUDE_DIRECTORIES ${folder})
endfunction()
