# quill_filter_moc_includes(): called once, after every target is declared.
# Every target with AUTOMOC runs moc through a small script (moc-filter in
# the build folder) that leaves out the compiler's implicit include folders,
# which CMake hands to moc with the target's own. moc follows a header's
# includes only to learn the Qt types it names; without the standard
# library's headers behind every Qt header it takes a third of the time,
# and writes the same files. QUILL_MOC_FILTER=OFF runs moc as it is.
option(QUILL_MOC_FILTER "Run moc without the compiler's implicit include folders" ON)

function(quill_filter_moc_includes)
  if(NOT QUILL_MOC_FILTER OR NOT TARGET Qt6::moc OR NOT CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    return()
  endif()
  get_target_property(real Qt6::moc IMPORTED_LOCATION)
  if(NOT real)
    get_target_property(real Qt6::moc LOCATION)
  endif()
  if(NOT real OR NOT EXISTS "${real}")
    return()
  endif()
  set(patterns)
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    # Folders with characters a shell pattern would read are left in.
    if(dir MATCHES "^[A-Za-z0-9_./+-]+$")
      string(APPEND patterns "  -I${dir}) continue ;;\n")
    endif()
  endforeach()
  if(NOT patterns)
    return()
  endif()
  set(QUILL_MOC_REAL "${real}")
  set(QUILL_MOC_SKIPPED_PATTERNS "${patterns}")
  # Found beside this file and written in this project's build folder: the
  # project may be a folder of a larger CMake project.
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/moc-filter.in ${PROJECT_BINARY_DIR}/moc-filter @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  _quill_all_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${PROJECT_BINARY_DIR}/moc-filter)
    endif()
  endforeach()
endfunction()
