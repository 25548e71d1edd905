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
  ${CMAKE_CURRENT_LIST_DIR}/GpImaging.cpp ${CMAKE_CURRENT_LIST_DIR}/FormControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelObj.cpp)
target_include_directories(quill_htmlview PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quill_htmlview PRIVATE JPEG::JPEG PUBLIC ZLIB::ZLIB)
target_sources(quill_htmlview_qt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/QtPictureServices.cpp)
