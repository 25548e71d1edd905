#include "Exceptions.h"

EQuillError::EQuillError(const std::string& message) : std::runtime_error(message) {}
