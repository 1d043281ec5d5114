#pragma once
// How 帮助主题 opens the compiled help file on a Linux desktop.
//
// Qt opens a file through the desktop's own command (xdg-open) when there is one; without it Qt
// falls back to a web browser, which cannot show a CHM file, and xdg-open with no application
// for CHM files tries a browser too. So the file goes to the desktop only when the desktop names
// an application for CHM files; otherwise a CHM viewer found on the PATH is started with it
// directly. When neither works, the reason says what is missing.
#include <QString>

namespace kv {

// What this system offers for a CHM file.
struct HelpDesktop {
  bool hasOpener = false;  // xdg-open is on the PATH
  QString chmHandler;      // the desktop entry xdg-mime names for CHM files; empty: none
  QString viewer;          // the path of the first CHM viewer on the PATH (xchm, kchmviewer)
};

enum class HelpRoute {
  Desktop,   // the desktop's open, which starts its CHM application
  Viewer,    // the viewer, started directly
  NoViewer,  // nothing on this system shows a CHM file
};

HelpRoute ChooseHelpRoute(const HelpDesktop& desktop);

// Looks at the PATH and asks xdg-mime (when it is there) for the CHM application.
HelpDesktop ProbeHelpDesktop();

struct HelpOpening {
  bool opened = false;
  QString reason;  // when not opened: what is missing, a sentence to show the user
};

// Opens the file through kv::Ui(): the desktop's open, or the viewer directly; the viewer also
// when the desktop's open does not start.
HelpOpening OpenHelpFile(const QString& path);

}  // namespace kv
