# One name per type: a program that links every static library whole, with
# link-time optimisation, so that GCC compares the definitions of every
# class the libraries share a name for. Two different classes of one name
# (which let the linker take one's inline members for the other's) fail the
# link with -Werror=odr, naming both definitions. scripts/test builds it in
# a folder of its own (QUILL_ODR_CHECK=ON); nothing in it is run.

function(quill_static_libraries dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quill_static_libraries(${subdir} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

quill_static_libraries(${CMAKE_SOURCE_DIR} QUILL_ODR_LIBRARIES)
add_executable(quill_odr_check ${CMAKE_SOURCE_DIR}/cmake/OdrCheckMain.cpp)
set(archives)
foreach(lib IN LISTS QUILL_ODR_LIBRARIES)
  list(APPEND archives $<TARGET_FILE:${lib}>)
endforeach()
# Every member of every archive, then the libraries again as targets for
# what they link in turn (Qt, zlib, ...).
target_link_libraries(quill_odr_check PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive
  ${QUILL_ODR_LIBRARIES})
# Whole archives bring in code that only the program's own entry point or a
# test would call; what nothing defines is no concern of this check.
target_link_options(quill_odr_check PRIVATE -Werror=odr -Werror=lto-type-mismatch
  -Wl,--unresolved-symbols=ignore-all)
