# The program's first windows under an X server, beside a desktop peer's:
# bench/FirstWindowPeer.sh runs FirstWindowTime on both, alternately.
find_package(X11)
if(X11_FOUND)
  add_executable(FirstWindowTime ${CMAKE_CURRENT_LIST_DIR}/FirstWindowTime.cpp)
  target_link_libraries(FirstWindowTime PRIVATE X11::X11)
endif()
