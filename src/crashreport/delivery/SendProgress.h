#pragma once
// What delivery needs of the send-progress dialog: a text line, a bar from
// 0 to 100 and a close request. The dialog (Qt side) implements
// TSendProgressView; delivery talks to it through TDeliveryProgress, which
// does nothing while no view is attached.
#include <functional>
#include <string>

namespace crashreport {

class TSendProgressView {
public:
  virtual ~TSendProgressView() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetPosition(int percent) = 0;
  // Closes the dialog; the view is not used afterwards.
  virtual void Close() = 0;
  // Whether the user cancelled the send in the window (its Cancel button,
  // Escape or its close box).
  virtual bool CancelRequested() { return false; }
};

class TDeliveryProgress {
public:
  // getText gives the option set's message texts by number.
  explicit TDeliveryProgress(std::function<std::string(int)> getText) : GetText(std::move(getText)) {}

  void Attach(TSendProgressView* view) {
    View = view;
    Current = 0;
  }
  bool Shown() const { return View != nullptr; }
  void SetSteps(int step, int count) {
    Step = step;
    StepCount = count;
  }

  void ProgressText(const std::string& text);
  // Message 111, " %d/%d: " and text.
  void ProgressStepText(const std::string& text);
  // Moves the bar to percent, never backwards.
  void ProgressPosition(int percent);
  void ProgressAdvance(int delta);
  void ProgressDone();
  int Position() const { return Current; }
  // Whether the user cancelled this delivery in the send window; it stays
  // cancelled after the window closed, until ClearCancel.
  bool Cancelled();
  void ClearCancel() { CancelledFlag = false; }

  std::function<std::string(int)> GetText;

private:
  TSendProgressView* View = nullptr;
  int Step = 1, StepCount = 1;
  int Current = 0;
  bool CancelledFlag = false;
};

}  // namespace crashreport
