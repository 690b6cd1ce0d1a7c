# Shared settings for every target that holds our own code.
function(kestle_target_defaults target)
  target_compile_options(${target} PRIVATE ${KESTLE_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(KESTLE_MM_MALLOC)
    target_compile_definitions(${target} PUBLIC KESTLE_MM_MALLOC=1)
  endif()
  # The fuzz build bounds how long a package's code may run (script/vm/step_budget.h).
  if(KESTLE_FUZZ)
    target_compile_definitions(${target} PUBLIC KESTLE_STEP_BUDGET=1)
  endif()
  # The hook-less build: only it adds a definition, so the normal trees keep their compile lines.
  if(NOT KESTLE_PROFILER_HOOKS)
    target_compile_definitions(${target} PUBLIC KESTLE_NO_PROFILER_HOOKS=1)
  endif()
  kestle_unity(${target})
endfunction()
