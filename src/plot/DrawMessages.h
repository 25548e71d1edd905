#pragma once
// Messages raised in the middle of a drawing (clipping warnings, a user
// function that does not compile or evaluate). A modal box shown from
// inside a paint would re-enter the paint and repeat on every repaint, so
// while a TDrawMessageScope is open the messages are collected instead, each
// distinct text once, and whoever painted shows them after the paint.
// Outside any scope a message is shown at once through ModalUI.
#include <string>
#include <vector>

#include "ModalUI.h"

struct TDrawMessage {
  std::string Text;
  TMsgDlgType Kind = TMsgDlgType::mtWarning;
  bool operator==(const TDrawMessage&) const = default;
};

// Shows the message, or queues it in the innermost open scope.
void ReportDrawMessage(const std::string& text, TMsgDlgType kind);

// Collects the messages reported while it lives (scopes nest; the innermost
// collects). Not thread-safe: drawing runs on the user-interface thread.
class TDrawMessageScope {
public:
  TDrawMessageScope();
  ~TDrawMessageScope();
  TDrawMessageScope(const TDrawMessageScope&) = delete;
  TDrawMessageScope& operator=(const TDrawMessageScope&) = delete;
  // The messages collected so far, in the order first reported.
  const std::vector<TDrawMessage>& Messages() const { return Collected; }
  void Add(const TDrawMessage& message);

private:
  std::vector<TDrawMessage> Collected;
  TDrawMessageScope* Outer;
};

// Shows each message with an OK button, in order.
void ShowDrawMessages(const std::vector<TDrawMessage>& messages);
