#pragma once
// The application object's few duties: the title, and letting the window
// system process pending messages during a long job (printing between pages).
#include <string>

namespace Application {
void SetTitle(const std::string& title);
std::string Title();
void ProcessMessages();
}  // namespace Application
