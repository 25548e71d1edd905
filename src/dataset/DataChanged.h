#pragma once
// The flag DataChanged of the analysis and plot dialogs whose variable lists
// follow the main window's column list. A dialog holds one as a member: it
// is raised at the dialog's creation and by every data review; the dialog's
// command clears it when it refills the lists from the column list.
//
//   if (MannKendallDlg->DataChanged) { MannKendallDlg->DataChanged = false; ...refill... }
class TDataChangedFlag {
public:
  TDataChangedFlag();
  ~TDataChangedFlag();
  TDataChangedFlag(const TDataChangedFlag&) = delete;
  TDataChangedFlag& operator=(const TDataChangedFlag&) = delete;
  operator bool() const { return Raised; }
  TDataChangedFlag& operator=(bool value) {
    Raised = value;
    return *this;
  }

private:
  bool Raised = true;
};

// Raises the flag of every dialog that exists (the data review does this).
void RaiseDataChangedFlags();
// The number of flags that exist.
int DataChangedFlagCount();
