#pragma once
#include <QImage>

// The program's picture (splash screen, about box, window icon): a trend
// line through scattered points on a teal ground, size x size pixels.
QImage ProgramPicture(int size);
