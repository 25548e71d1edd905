# Pictures: loading, the cache, drawing helpers and image objects (engine),
# and the raster services the control installs for them.
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_sources(quill_htmlview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Pictures.cpp ${CMAKE_CURRENT_LIST_DIR}/JpegDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageLoading.cpp ${CMAKE_CURRENT_LIST_DIR}/ImageCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureDrawing.cpp ${CMAKE_CURRENT_LIST_DIR}/ImageObj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZStreams.cpp ${CMAKE_CURRENT_LIST_DIR}/PngPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GifImage.cpp ${CMAKE_CURRENT_LIST_DIR}/Dithering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GpImaging.cpp)
target_include_directories(quill_htmlview PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quill_htmlview PRIVATE JPEG::JPEG PUBLIC ZLIB::ZLIB)
target_sources(quill_htmlview_qt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/QtPictureServices.cpp)

# A libFuzzer target for picture data (clang only; QUILL_FUZZ is off by
# default), with the control's picture services as the program installs
# them, so BMP data reach the decoder.
if(QUILL_FUZZ)
  add_executable(ImageFuzz ${PROJECT_SOURCE_DIR}/tests/htmlview/ImageFuzz.cpp)
  target_compile_options(ImageFuzz PRIVATE ${QUILL_FUZZ_FLAGS})
  target_link_options(ImageFuzz PRIVATE ${QUILL_FUZZ_FLAGS})
  target_link_libraries(ImageFuzz PRIVATE quill_htmlview_qt)
  target_compile_options(quill_htmlview_qt PRIVATE -fsanitize=address,undefined -fsanitize=fuzzer-no-link)
  add_executable(PngFuzz ${PROJECT_SOURCE_DIR}/tests/htmlview/PngFuzz.cpp)
  target_compile_options(PngFuzz PRIVATE ${QUILL_FUZZ_FLAGS})
  target_link_options(PngFuzz PRIVATE ${QUILL_FUZZ_FLAGS})
  target_link_libraries(PngFuzz PRIVATE quill_htmlview)
  add_executable(GifFuzz ${PROJECT_SOURCE_DIR}/tests/htmlview/GifFuzz.cpp)
  target_compile_options(GifFuzz PRIVATE ${QUILL_FUZZ_FLAGS})
  target_link_options(GifFuzz PRIVATE ${QUILL_FUZZ_FLAGS})
  target_link_libraries(GifFuzz PRIVATE quill_htmlview)
endif()
