#include "FormRegistry.h"

namespace {
// A function-local list, so registrars in other files' static initialisers
// never meet it unconstructed.
std::vector<TRegisteredForm>& Registry() {
  static std::vector<TRegisteredForm> forms;
  return forms;
}
}  // namespace

const std::vector<TRegisteredForm>& RegisteredForms() { return Registry(); }

TFormRegistrar::TFormRegistrar(const char* name, std::function<QWidget*()> create) {
  Registry().push_back({name, std::move(create)});
}
