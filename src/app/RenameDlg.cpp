#include "RenameDlg.h"

#include "DataSet.h"
#include "DelimitedText.h"
#include "FormRegistry.h"
#include "StringList.h"

QUILL_REGISTER_FORM(TRenameDlg, new TRenameDlg());

TRenameDlg* RenameDlg = nullptr;

TRenameDlg::TRenameDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("RenameDlg");
}

void TRenameDlg::FormShow() {
  FChanged = false;
  Edit1->setFocus();
}

void TRenameDlg::Edit1Change() { FChanged = true; }

bool TRenameDlg::CloseQuery(int modalResult) {
  // Only OK takes the name: Cancel, Escape and the close box leave the
  // column's name as it was, whatever the box holds.
  if (modalResult != mrOk) return true;
  // The name as the header takes it: field breaks become blanks.
  const std::string name = WithoutFieldBreaks(Edit1->text().toStdString());
  if (TrimCell(name).empty()) {
    MessageDlg("A name must be entered", TMsgDlgType::mtInformation, mbOK);
    Edit1->setFocus();
    return false;
  }
  // Letter case aside, as the column lists and a workbook's tables tell
  // columns apart.
  for (const auto& [column, other] : OtherColumns) {
    if (!SameText(std::string(TrimCell(other)), std::string(TrimCell(name)))) continue;
    if (column == 0)
      MessageDlg(std::string(TrimCell(other)) + " is the record column's name\rEnter another name",
                 TMsgDlgType::mtInformation, mbOK);
    else
      MessageDlg("Column " + std::to_string(column) + " is already named " + std::string(TrimCell(other)) +
                     "\rEnter another name",
                 TMsgDlgType::mtInformation, mbOK);
    Edit1->setFocus();
    Edit1->selectAll();
    return false;
  }
  return true;
}
