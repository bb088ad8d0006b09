# Options every target of our own gets: warnings as errors, the project root on the include path.
# Third-party code is never compiled with these.
function(korvanest_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
