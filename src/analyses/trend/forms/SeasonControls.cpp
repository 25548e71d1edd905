/*
 * Carries the season count and first month between an option dialog and the shared season dialog,
 * in either direction.
 */
#include "SeasonControls.h"

#include <QComboBox>
#include <QRadioButton>
#include <QSignalBlocker>

#include "SeasonDlg.h"

int TSeasonControls::Index() const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i]->isChecked()) return static_cast<int>(i);
  return 0;
}

void TSeasonControls::Apply() const {
  if (SeasonDlg) SeasonDlg->SetSeasons(Index(), StartMonth->currentIndex());
}

void TSeasonControls::Advanced() const {
  if (!SeasonDlg) return;
  if (ModalUI().ShowModal(*SeasonDlg) == mrOk) {
    const int index = SeasonDlg->GetSeasonsIndex();
    if (index >= 0 && index < static_cast<int>(Items.size())) Items[index]->setChecked(true);
    // Blocked so that copying the month back sends no change signal and the starts just accepted
    // are not laid out again.
    const QSignalBlocker quiet(StartMonth);
    StartMonth->setCurrentIndex(SeasonDlg->GetFirstMonth());
  } else {
    Apply();
  }
}
