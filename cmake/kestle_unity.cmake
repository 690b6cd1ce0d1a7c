# Unity builds: the files of one folder compile together, KESTLE_UNITY_BATCH at a time in name
# order, so that the shared headers are parsed once per batch instead of once per file, and a new
# file moves only the batches of its own folder. File-local names (anonymous namespaces, static
# functions) must therefore differ between the files of one folder.
set(KESTLE_UNITY_BATCH 16 CACHE STRING "Files of one folder compiled together (0: one compile per file)")

function(kestle_unity target)
  if(NOT KESTLE_UNITY_BATCH GREATER 0)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|c)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(dir ${path} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    if(NOT DEFINED count_${folder})
      set(count_${folder} 0)
    endif()
    math(EXPR batch "${count_${folder}} / ${KESTLE_UNITY_BATCH}")
    set_property(SOURCE ${source} DIRECTORY ${source_dir} PROPERTY UNITY_GROUP ${folder}_${batch})
    math(EXPR count_${folder} "${count_${folder}} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
