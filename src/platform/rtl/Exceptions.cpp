/*
 * Builds exceptions around a message; IndexOutOfBounds returns its error for the caller to throw.
 */
#include "Exceptions.h"

EQuillError::EQuillError(const std::string& message) : std::runtime_error(message) {}

EListError EListError::IndexOutOfBounds(int index) {
  return EListError("List index out of bounds (" + std::to_string(index) + ")");
}
