#pragma once
// The season controls of an option dialog: the radio group "Number of
// seasons per year" (six items, 12 seasons down to one), the first month,
// and "Advanced", all driving the one shared season dialog.
#include <array>

class QComboBox;
class QRadioButton;

struct TSeasonControls {
  std::array<QRadioButton*, 6> Items{};  // NumberofSeasons0 .. NumberofSeasons5
  QComboBox* StartMonth = nullptr;

  // The checked item (0 when none is).
  int Index() const;
  // Resets the season dialog to the chosen count from the first month.
  void Apply() const;
  // "Advanced": shows the season dialog; on OK the controls take its count
  // and first month, otherwise the dialog is reset from the controls.
  void Advanced() const;
};
