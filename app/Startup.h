#pragma once

#include <QString>

namespace kv {

// The program: initialises the application, creates every window in its start-up order, runs
// the message loop until the main window closes, and returns 0.
int RunApplication(int argc, char** argv);

// Creates the main window, the About box, the first record window and the fourteen dialogs,
// in that order (the application object must exist), after naming the program's desktop entry
// to the desktop. DestroyForms() removes them again.
void CreateForms();
void DestroyForms();

// Starts the record windows' journal in stateFolder (after CreateForms): journals every record
// window from now on, and first offers the windows a run that ended without 退出本软件 left.
void StartRecordJournal(const QString& stateFolder);

}  // namespace kv
