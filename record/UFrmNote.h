#pragma once
// The record window: an MDI child whose whole client area is one memo. Calculators append
// their results to it; the user opens, saves and prints it as a code page 936 text file.
#include <QMdiSubWindow>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "core/TextEncoding.h"
#include "forms/RecordSink.h"
#include "platform/FileIdentity.h"
#include "platform/Ui.h"

namespace kv {
class TextView;
}

class TFrmNote : public QMdiSubWindow, public kv::RecordWindow {
  Q_OBJECT

 public:
  explicit TFrmNote(QWidget* owner = nullptr);

  kv::TextView* Memo;
  kv::FileDialogRequest OpenDlg;
  kv::FileDialogRequest SaveDlg;
  QString FileName;
  int Tag = 0;

  void OpenFile();
  void SaveFile();
  void SaveFileAs();
  void CloseFile();
  void PrintFile();
  void AppendLine(const QString& item) override;
  void AppendLines(const QStringList& items) override;
  void AppendRecord(const QString& header, const kv::TextStore& body, const QString& separator) override;

  // The window carries out one command at a time. OpenFile returns once the read has begun;
  // while a file is read into the window, the commands, record output and typing given to it
  // wait, in order, and are carried out when the read has ended: on the new text, or on the old
  // one put back after a cancel or a failure. A close waits too; meanwhile the window takes no
  // more record output. What is given to it while it saves or prints waits as well, but a close
  // then is refused.
  bool Loading() const { return command_ == Command::Reading; }
  bool Closing() const;
  // What the window's file is written back in: UTF-8 when it was read as UTF-8, else code page
  // 936.
  kv::TextEncoding Encoding() const { return encoding_; }
  // For a window given back its file's text read elsewhere.
  void SetEncoding(kv::TextEncoding encoding) { encoding_ = encoding; }

  // The file as the window last read or wrote it, which a save checks for another program's
  // changes; a window restored from its journal is given the file as the journal knew it.
  const kv::FileIdentity& KnownFile() const { return fileIdentity_; }
  void KnowFileAs(const kv::FileIdentity& identity) { fileIdentity_ = identity; }

  // The memo's lines as the printer's paper shows them: a long paragraph gives one line per row
  // wrapped at the printable width.
  QStringList PrintedLines(kv::PrinterDevice& printer);

 signals:
  // The text is the file's content now: it was opened from the file or saved to it.
  void fileBound(const QString& path);
  // The text was read from a file that changed meanwhile: it is the window's own, not the file's.
  void readWhileChanged();
  // The user closed the window (not the end of the program).
  void closedByUser();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The read of a file into the window, while it goes on.
  class Read;
  // What the window is doing: one command at a time. Closing is the close that waited for the
  // others, now carried out.
  enum class Command { Idle, Reading, Saving, Printing, Closing };
  // Holds the window in a command while it lives; its end lets the waiting commands run.
  class Doing;
  struct Waiting {
    std::function<void()> run;
    bool closes = false;
  };

  void FormClose();
  void StartReading(const QString& path);
  void ListenToReader();
  void TakeReadLines();
  void ReaderFinished();
  void ShowReadProgress();
  // The read has ended: completed (the window keeps the text read), or not (its text back as it
  // was); failure is what the user is told.
  void EndReading(bool completed, std::exception_ptr failure = nullptr);
  void ReadCompleted(const QString& path, const kv::FileIdentity& identity, bool changedWhileRead);
  bool WriteTo(const QString& path, bool nameFromDialog, kv::TextEncoding encoding);
  bool SaveThroughDialog();
  void Open();
  void Save();
  void Print();
  // Carries out run now, or puts it in line when the window is in a command or others wait.
  void Ask(std::function<void()> run, bool closes = false);
  bool Busy() const { return command_ != Command::Idle || !waiting_.empty(); }
  void RunWaiting();
  void MemoOutOfMemory(const QString& message);

  Command command_ = Command::Idle;
  Read* read_ = nullptr;
  std::vector<Waiting> waiting_;
  // Want of memory met while the read's lines were taken in.
  QString loadFailure_;
  bool memoryBoxDue_ = false;
  kv::TextEncoding encoding_ = kv::TextEncoding::Cp936;
  // The file as this window last read or wrote it, to see another program's changes before a save.
  kv::FileIdentity fileIdentity_;
};
