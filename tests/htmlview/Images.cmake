# Pictures: loading, the cache, image objects and their drawing (with the
# control's raster services, so BMP and metafile pictures decode).
quill_add_test(NAME HtmlImagesTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImagesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ImageObjTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetaPictureTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureDrawingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GpImagingTest.cpp
  LIBS quill_htmlview_qt Qt6::Gui)

# Pictures in the viewer control (a QApplication of its own).
quill_add_test(NAME HtmlImagePaneTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImagePaneTest.cpp
  LIBS quill_htmlview_qt quill_ui quill_report)

# The PNG codec and the compression streams; Qt's reader checks the encoder.
quill_add_test(NAME HtmlPngTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PngTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PngReference.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DitheringTest.cpp
  LIBS quill_htmlview Qt6::Gui)

# GIF pictures and their animation (in the viewer too).
find_package(Qt6 REQUIRED COMPONENTS Test)
quill_add_test(NAME HtmlGifTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GifTest.cpp
  LIBS quill_htmlview_qt quill_ui Qt6::Test)

# Fuzz targets of picture data, PNG and GIF decoding (see cmake/Fuzz.cmake).
# ImageFuzz goes through the control's picture services as the program
# installs them, so BMP data reach the decoder.
quill_add_fuzz_target(NAME ImageFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageFuzz.cpp LIBS quill_htmlview_qt)
quill_add_fuzz_target(NAME PngFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/PngFuzz.cpp LIBS quill_htmlview)
# The inflated rows themselves, past the checksums and zlib that PngFuzz's
# inputs rarely get through, against the plain decoder.
quill_add_fuzz_target(NAME PngScanlineFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/PngScanlineFuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngReference.cpp LIBS quill_htmlview)
quill_add_fuzz_target(NAME GifFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/GifFuzz.cpp LIBS quill_htmlview)
