/*
 * Relays text, bar position and cancel requests between delivery and the attached view; with none
 * attached, only a cancel already noted still counts.
 */
#include "delivery/SendProgress.h"

#include <algorithm>

namespace crashreport {

void TDeliveryProgress::ProgressText(const std::string& text) {
  if (View) View->SetText(text);
}

void TDeliveryProgress::ProgressStepText(const std::string& text) {
  if (!View) return;
  const std::string prefix = GetText ? GetText(111) : std::string("Message");
  View->SetText(prefix + " " + std::to_string(Step) + "/" + std::to_string(StepCount) + ": " + text);
}

void TDeliveryProgress::ProgressPosition(int percent) {
  // With the bar at 40, a late 25 is dropped and 130 becomes 100.
  if (!View || percent < Current) return;
  Current = std::min(percent, 100);
  View->SetPosition(Current);
}

void TDeliveryProgress::ProgressAdvance(int delta) {
  if (!View) return;
  // Unlike in ProgressPosition, a negative delta moves the bar back.
  Current = std::clamp(Current + delta, 0, 100);
  View->SetPosition(Current);
}

bool TDeliveryProgress::Cancelled() {
  if (!CancelledFlag && View && View->CancelRequested()) CancelledFlag = true;
  return CancelledFlag;
}

void TDeliveryProgress::ProgressDone() {
  if (!View) return;
  TSendProgressView* view = View;
  // Cleared first, so a call arriving during Close finds no view.
  View = nullptr;
  view->Close();
}

}  // namespace crashreport
