# One name per type: a relocatable link of every static library whole, with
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

quill_static_libraries(${PROJECT_SOURCE_DIR} QUILL_ODR_LIBRARIES)
# A relocatable link (-r): the link-time step reads every object's types,
# which is where the definitions are compared, and writes intermediate code
# again instead of machine code, so no program is made; the code generation
# of a whole-program link took longer than the rest of the check. Nothing
# outside the archives is linked, and what they leave undefined stays so.
add_executable(quill_odr_check ${PROJECT_SOURCE_DIR}/cmake/OdrCheckMain.cpp)
set(archives)
foreach(lib IN LISTS QUILL_ODR_LIBRARIES)
  list(APPEND archives $<TARGET_FILE:${lib}>)
endforeach()
add_dependencies(quill_odr_check ${QUILL_ODR_LIBRARIES})
target_link_libraries(quill_odr_check PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive)
target_link_options(quill_odr_check PRIVATE -r -nostdlib -Werror=odr -Werror=lto-type-mismatch)

# The same link of two files that define different classes of one name:
# scripts/test builds it and expects it to fail, so a change of flags that
# quietly turned the check off would be seen.
add_executable(quill_odr_probe EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/odr-probe/First.cpp
  ${PROJECT_SOURCE_DIR}/cmake/odr-probe/Second.cpp)
set_target_properties(quill_odr_probe PROPERTIES UNITY_BUILD OFF)
target_link_options(quill_odr_probe PRIVATE -r -nostdlib -Werror=odr -Werror=lto-type-mismatch)
