/*
 * Passes the title and event processing straight to QApplication's static functions.
 */
#include "Application.h"

#include <QApplication>

namespace Application {
void SetTitle(const std::string& title) { QApplication::setApplicationName(QString::fromStdString(title)); }

std::string Title() { return QApplication::applicationName().toStdString(); }

// Event handlers run inside this call and may re-enter the caller.
void ProcessMessages() { QApplication::processEvents(); }
}  // namespace Application
