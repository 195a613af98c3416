# One place for the warning flags of every target in the project.
function(fuselab_set_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wconversion
    -Wformat=2 -Wimplicit-fallthrough)
  if(FUSELAB_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
