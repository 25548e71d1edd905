#pragma once
// Character handling of the result document. Texts are UTF-8 inside; a
// byte that does not start a valid UTF-8 sequence is read as the Windows
// code page 1252 character of that byte, so text from 8-bit files still
// shows the characters it was written with.
#include <cstddef>
#include <string>

#include "TextEncoding.h"
// NextCodePoint (TextEncoding.h) reads it.

