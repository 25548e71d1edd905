#pragma once
// Every form class of the program, each recorded by its own source file with
// a factory that builds it with harmless arguments. Tests build them all to
// catch what only shows when a form is made (a handler named in a stored
// form that does not exist), so a new form is checked as soon as it registers:
//
//   QUILL_REGISTER_FORM(TFilterDlg, new TFilterDlg())
//
// in the form's .cpp, at namespace scope.
#include <functional>
#include <string>
#include <vector>

class QWidget;

struct TRegisteredForm {
  std::string Name;
  // Builds a new form, owned by the caller; its parent is none.
  std::function<QWidget*()> Create;
};

// The registered forms in no fixed order.
const std::vector<TRegisteredForm>& RegisteredForms();

struct TFormRegistrar {
  TFormRegistrar(const char* name, std::function<QWidget*()> create);
};

#define QUILL_REGISTER_FORM(FormClass, ...) \
  static const TFormRegistrar FormClass##Registrar(#FormClass, []() -> QWidget* { return __VA_ARGS__; })
