# Text sections: runs of inline text, their line breaking and painting;
# preformatted sections, page breaks and rule lines.
target_sources(quill_htmlview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TextSection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextSectionLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreSections.cpp)
