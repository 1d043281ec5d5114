#pragma once
// Where the journals live: the user's state folder ($XDG_STATE_HOME/kelvora, by default
// ~/.local/state/kelvora, mode 0700), one folder per run of the program, each with a lock file
// the run holds locked (flock) for as long as it runs. The system drops the lock when the run
// ends however it ends, so a folder whose lock can be taken belongs to a run that is over, and
// a second instance never takes the folder of one still running.
//
// Nobody else may steer what the program reads, writes or removes through it: the state folder
// is used only when it is a real folder (not a link) of the user running the program (root
// included) that no other user can write to; every entry in it is opened from its folder's
// descriptor without following links, and read, locked or removed only once its owner and type
// have been checked. Anything else in it is left alone.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kv {

QString JournalStateFolder();

// Why the state folder cannot be used (it is not the user's own, is a link or not a folder, or
// others can write to it), as one sentence naming it; empty when it can. Makes it when missing.
QString StateFolderRefusal(const QString& stateFolder);

class RunFolder {
 public:
  // A new folder for this run, locked; nullptr and why when there can be none.
  static std::unique_ptr<RunFolder> Create(const QString& stateFolder, QString* why = nullptr);
  // The folders of runs that are over, each locked now by this run; none when the state folder
  // is refused (and why).
  static std::vector<std::unique_ptr<RunFolder>> ClaimEnded(const QString& stateFolder, QString* why = nullptr);
  ~RunFolder();  // releases the lock; the folder stays
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  QString path() const { return path_; }
  // The journals in it (the user's own regular files), oldest name first.
  QStringList journals() const;
  // Whether the run ended through its own close rather than a crash or a kill.
  bool endedByClose() const;
  // Marks the run as ended by its own close (see endedByClose).
  void markEndedByClose();
  // Removes the folder with what it holds of the user's own; the folder goes once empty.
  void remove();

 private:
  RunFolder(QString path, QByteArray name, int state, int folder, int lock)
      : path_(std::move(path)), name_(std::move(name)), state_(state), folder_(folder), lock_(lock) {}
  QString path_;
  QByteArray name_;
  int state_;   // the state folder, checked
  int folder_;  // this folder, checked
  int lock_;
};

// The bytes of a file that is the user's own regular file, not followed through a link; nothing
// when it is not (or cannot be read).
std::optional<QByteArray> ReadOwnFile(const QString& path);

// Moves a journal that could not be read or restored out of the way, to the state folder's
// "damaged" folder, so that it is never offered again but stays for a look; returns where.
QString PutJournalAside(const QString& stateFolder, const QString& journal);
// Keeps a copy of a journal as it is in the "damaged" folder, the journal itself staying where it
// is; returns where.
QString CopyJournalAside(const QString& stateFolder, const QString& journal);

inline constexpr char kJournalSuffix[] = ".kvj";

}  // namespace kv
