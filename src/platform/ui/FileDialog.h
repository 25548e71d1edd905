#pragma once
// The program's open and save dialogs. Qt's own looked at the file system
// on the window's thread (the places it remembers from earlier runs, its
// sidebar and history at show, each typed key, the name at Cancel, a
// folder answering late), so a share that stopped answering froze the
// window and, when it answered at last, crashed it. This one never calls
// the file system there: every look (a folder to list, the name to take)
// goes through the file look runner (RunFileLook), with its Cancel, and
// is acted on whenever it answers. It remembers nothing between dialogs.
#include <string>

#include "ModalUI.h"

// Shows the dialog for request (its Title, Filter, FilterIndex,
// InitialDir, FileName, DefaultExt and, for a save, OverwritePrompt).
// True when the user chose a file: request.FileName is it and
// request.FilterIndex the type shown. Only one file is chosen: a name
// holding double quotes is taken as it stands.
bool RunProgramFileDialog(TFileDialogRequest& request, bool save);
