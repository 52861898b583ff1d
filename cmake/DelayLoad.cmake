# Delay-loaded DLLs: loaded at the first call into them, not at start-up.
#
# tolvanix_delay_load(<target> <dll>...) names each DLL without ".dll".
# MinGW's ld has no delay-load switch: a delay-import library made by
# dlltool from the DLL's import library stands in for it on the link line
# (ahead of the import library the target's dependencies bring).
function(tolvanix_delay_load target)
  if(MSVC)
    foreach(dll IN LISTS ARGN)
      target_link_options(${target} PRIVATE /DELAYLOAD:${dll}.dll)
    endforeach()
    target_link_libraries(${target} PRIVATE delayimp)
    return()
  endif()
  if(NOT MINGW OR NOT CMAKE_DLLTOOL OR NOT CMAKE_NM)
    return()
  endif()
  foreach(dll IN LISTS ARGN)
    find_library(TOLVANIX_IMPORT_LIBRARY_${dll} NAMES ${dll}
                 HINTS ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
    if(NOT TOLVANIX_IMPORT_LIBRARY_${dll})
      continue()  # loaded at start-up, as the import library has it
    endif()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/delay-load/lib${dll}-delay.a)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
              -DIMPORT_LIBRARY=${TOLVANIX_IMPORT_LIBRARY_${dll}} -DDLL=${dll}.dll
              -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/DelayImportLibrary.cmake
      DEPENDS ${TOLVANIX_IMPORT_LIBRARY_${dll}} ${PROJECT_SOURCE_DIR}/cmake/DelayImportLibrary.cmake
      COMMENT "Delay-import library for ${dll}.dll"
      VERBATIM)
    add_custom_target(${target}_delay_${dll} DEPENDS ${output})
    add_dependencies(${target} ${target}_delay_${dll})
    target_link_libraries(${target} PRIVATE ${output})
  endforeach()
endfunction()
