#pragma once
// A control whose reading may change what the user typed (a number box that
// puts a number beyond its range to the limit). A dialog closing with a
// result other than Cancel asks each such child (TDialogForm::InputsConfirmed):
// one that changed the typed text shows what it took and why, takes the
// focus and answers false, so the dialog stays open and no change passes
// unseen.
class TCheckedInput {
public:
  virtual ~TCheckedInput() = default;
  // Reads the text as leaving the control would; false after telling the
  // user of a change made since the user last typed in it.
  virtual bool InputConfirmed() = 0;
};
