# new and delete through the leak checker's memory manager, with checking
# off and on (the checker exists where the sanitizers are off).
if(TARGET quill_leaks)
  add_executable(LeaksBench ${CMAKE_CURRENT_LIST_DIR}/LeaksBench.cpp)
  target_link_libraries(LeaksBench PRIVATE quill_leaks benchmark::benchmark)
endif()
