#pragma once
// Installs the raster services of the picture code (BMP decoding and
// rendering into bitmaps) over QImage. Called by the viewer control;
// calling it again changes nothing.
void InstallQtPictureServices();
