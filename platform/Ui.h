#pragma once
// Every modal interaction (message boxes, file dialogs, progress dialogs, modal forms) and every
// outside effect (printer, shell) goes through UiServices, so that tests can answer and record
// them without blocking.
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/TextEncoding.h"

class QDialog;
class QPainter;
class QPaintDevice;
class QWidget;

namespace kv {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No };

struct MessageBoxRequest {
  QWidget* parent = nullptr;
  QString text;
  QString caption;
  MsgIcon icon = MsgIcon::None;
  MsgButtons buttons = MsgButtons::Ok;
  bool topmost = false;  // in front of every window of every program
};

// An open or save dialog as the program designs it: a default extension added to a name typed
// without one, and a filter in the "description|patterns|description|patterns" form.
struct FileDialogRequest {
  QWidget* parent = nullptr;
  QString defaultExt;
  QString filter;
  QString initialPath;  // the path last chosen through this dialog object
  QString title;
};

// What a save dialog for a text returns: the path, and the encoding chosen beside it.
struct SaveTextChoice {
  QString path;
  TextEncoding encoding = TextEncoding::Cp936;
};

// The printer the program prints on: the system's default printer, in its device units.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual void setTitle(const QString& title) = 0;
  virtual void beginDoc() = 0;  // throws EPrinter when it cannot start
  virtual void newPage() = 0;
  virtual void endDoc() = 0;
  virtual void textOut(int x, int y, const QString& text) = 0;
  virtual int textHeight(const QString& text) = 0;  // in the canvas's default font
  virtual int physicalPageHeight() = 0;
  // What the rows are laid out with: the canvas's default font on the device (nullptr: the
  // screen), and the printable width in device units.
  virtual QFont canvasFont() = 0;
  virtual QPaintDevice* canvasDevice() = 0;
  virtual int printableWidth() = 0;
  // Lets draw paint on the current page with a painter in the same device units (a picture).
  virtual void paint(const std::function<void(QPainter&)>& draw) = 0;
};

// A question answered by one of several buttons, named in `buttons` in their order. Enter
// chooses `defaultButton`; Esc and the box's close button choose `escapeButton`.
struct ChoiceRequest {
  QWidget* parent = nullptr;
  QString text;
  QString caption;
  MsgIcon icon = MsgIcon::Question;
  QStringList buttons;
  int defaultButton = 0;
  int escapeButton = 0;
};

// A modal progress dialog for a long run, made by UiServices::progress.
struct ProgressRequest {
  QWidget* owner = nullptr;
  QString caption;     // the window title
  QString label;
  QString cancelText;  // empty: no cancel button, the run cannot be cancelled
  int maximum = 0;     // the range is 0..maximum
  // The dialog appears only once the run has taken this long, or looks as if it will.
  int minimumDurationMs = 0;
  // Reaching the maximum hides the dialog and clears a cancel; off for a run whose value may
  // reach the maximum before it ends.
  bool resetAtMaximum = true;
  // The run is on a worker and the program's own event loop goes on meanwhile, so setValue
  // lets no events run.
  bool letsEventsRun = true;
  QString objectName;
};

// The dialog closes when the object is destroyed.
class Progress {
 public:
  virtual ~Progress() = default;
  // The first call starts the clock of the minimum duration. Later calls show the dialog when
  // it is due, and once it is shown let events run (as the request says), so that its cancel
  // button works.
  virtual void setValue(int value) = 0;
  virtual void setLabel(const QString& label) = 0;
  virtual void setMaximum(int maximum) = 0;
  virtual bool wasCanceled() const = 0;
  virtual bool isShown() const = 0;
};

// One entry to choose from a list, with a field above it that narrows the list to the entries
// holding what is typed; Enter or a double click chooses.
struct ListChoiceRequest {
  QWidget* parent = nullptr;
  QString caption;
  QString label;        // above the field, with a mnemonic
  QStringList items;
  int current = -1;     // the entry selected at first
  QString objectName;
};

class UiServices {
 public:
  virtual ~UiServices() = default;
  virtual MsgResult messageBox(const MessageBoxRequest& request) = 0;
  // The index in request.buttons of the button chosen.
  virtual int choose(const ChoiceRequest& request) = 0;
  // The chosen path, or nothing when the user cancels.
  virtual std::optional<QString> openFileName(const FileDialogRequest& request) = 0;
  virtual std::optional<QString> saveFileName(const FileDialogRequest& request) = 0;
  // A save dialog that also offers the encoding to write the text in (GBK, UTF-8, UTF-8 with a
  // byte-order mark), offered chosen at first.
  virtual std::optional<SaveTextChoice> saveTextFileName(const FileDialogRequest& request, TextEncoding offered) = 0;
  // The shell's "open" of a file or a web address; the result is whether it started.
  virtual bool shellOpen(const QString& fileOrUrl) = 0;
  // A program started directly, detached from this one; the result is whether it started.
  virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
  // The default printer, or nothing when no printer is installed.
  virtual std::unique_ptr<PrinterDevice> defaultPrinter() = 0;
  virtual std::unique_ptr<Progress> progress(const ProgressRequest& request) = 0;
  // The index in request.items of the chosen entry, or nothing when the user cancels.
  virtual std::optional<int> chooseFromList(const ListChoiceRequest& request) = 0;
  // Runs the dialog application-modally until it closes; then the window that was active
  // before gets the focus back, as a desktop does when a modal window closes.
  virtual void showModal(QDialog* dialog) = 0;
};

UiServices& Ui();
// Replaces the services (tests); nullptr restores the real ones. The caller keeps ownership.
void SetUi(UiServices* services);
// The real services on Qt, whatever SetUi installed: for a stand-in that passes some
// interactions on to them.
UiServices& QtUi();

// One entry of a "description|patterns|description|patterns" filter: its patterns split at ';',
// "*.*" as "*" (on Windows it matches every name, on Qt only names with a dot).
struct FilterEntry {
  QString description;
  QStringList patterns;
};
QList<FilterEntry> FilterEntries(const QString& pipes);

// "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*" in Qt's form. Each description is shown as it is
// (the dialog hides the details that follow it) and its patterns follow in parentheses, where
// "*.*" becomes "*": on Windows it matches every name, on Qt only names with a dot.
// So: "文本文件(*.txt) (*.txt);;所有文件(*.*) (*)".
QString QtFilterFromPipes(const QString& pipes);
// The name the user typed with the default extension added when it has none.
QString WithDefaultExtension(const QString& path, const QString& defaultExt);

}  // namespace kv
