/*
 * Innermost heads a chain of open scopes: each constructor saves it in Outer and each destructor
 * restores it, so scopes must close in reverse order of opening. With none open, ReportDrawMessage
 * goes straight to MessageDlg.
 */
#include "DrawMessages.h"

#include <algorithm>

namespace {
TDrawMessageScope* Innermost = nullptr;
}

TDrawMessageScope::TDrawMessageScope() : Outer(Innermost) { Innermost = this; }

TDrawMessageScope::~TDrawMessageScope() { Innermost = Outer; }

void TDrawMessageScope::Add(const TDrawMessage& message) {
  if (std::find(Collected.begin(), Collected.end(), message) == Collected.end())
    Collected.push_back(message);
}

void ReportDrawMessage(const std::string& text, TMsgDlgType kind) {
  if (Innermost)
    Innermost->Add({text, kind});
  else
    MessageDlg(text, kind, mbOK);
}

void ShowDrawMessages(const std::vector<TDrawMessage>& messages) {
  for (const auto& m : messages) MessageDlg(m.Text, m.Kind, mbOK);
}
