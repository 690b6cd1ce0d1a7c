# Unity builds: the files of one subsystem of a target (a folder directly under src/, tests/ or
# tools/, or under src/script/, src/data/ and src/platform/, with its subfolders) compile together,
# in batches of at most KESTLE_UNITY_BATCH files of near-equal count, in path order, so that the
# shared headers (and the test framework's templates) are compiled once per batch instead of once
# per file; a new file moves only the batches of its own subsystem. File-local names (anonymous
# namespaces, static functions) must therefore differ between the files of one subsystem.
set(KESTLE_UNITY_BATCH 32 CACHE STRING "Most files of one folder compiled together (0: one compile per file)")

# Test code (compiled at -O0) takes the larger KESTLE_TEST_UNITY_BATCH, through the target's
# KESTLE_UNITY_BATCH property (tests/CMakeLists.txt): without inlining a batch costs about the sum of
# its files less what they share, so one batch per folder compiles the framework's templates once
# (two batches of a test folder in one: a quarter less). Optimised code keeps KESTLE_UNITY_BATCH: at
# -O2 the inliner's work grows faster than the batch (two engine batches in one: from 9 % less to
# a third more).
function(kestle_unity target)
  get_target_property(batch ${target} KESTLE_UNITY_BATCH)
  if(NOT batch)
    set(batch ${KESTLE_UNITY_BATCH})
  endif()
  if(NOT KESTLE_UNITY_BATCH GREATER 0 OR NOT batch GREATER 0)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  # First the count of each subsystem's files, then each file's batch: file i of n, k batches.
  set(folders)
  set(paths)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|c)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(dir ${path} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    # The subsystem's folder: src/draw for src/draw/text; the engine's script runtime, data
    # structures and platform are each a shelf of subsystems (src/script/vm, src/data/ds,
    # src/platform/gpu). Their tests are not: tests/script is one subsystem, so that its test files
    # compile in two batches rather than one for each of its nine folders, each of which parsed the
    # same fixture and engine headers again (a third less for tests/script and tests/data).
    if(folder MATCHES "^src/(script|data|platform)/")
      string(REGEX REPLACE "^([^/]+/[^/]+/[^/]+).*" "\\1" folder "${folder}")
    else()
      string(REGEX REPLACE "^([^/]+/[^/]+).*" "\\1" folder "${folder}")
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    if(NOT DEFINED count_${folder})
      set(count_${folder} 0)
      list(APPEND folders ${folder})
    endif()
    math(EXPR count_${folder} "${count_${folder}} + 1")
    list(APPEND paths "${folder}|${source}")
  endforeach()
  foreach(folder ${folders})
    math(EXPR batches_${folder} "(${count_${folder}} + ${batch} - 1) / ${batch}")
    set(index_${folder} 0)
  endforeach()
  foreach(entry ${paths})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 folder)
    list(GET entry 1 source)
    math(EXPR batch "${index_${folder}} * ${batches_${folder}} / ${count_${folder}}")
    set_property(SOURCE ${source} DIRECTORY ${source_dir} PROPERTY UNITY_GROUP ${folder}_${batch})
    math(EXPR index_${folder} "${index_${folder}} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
