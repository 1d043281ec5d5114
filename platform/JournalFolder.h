#pragma once
// Where the journals live: the user's state folder ($XDG_STATE_HOME/kelvora, by default
// ~/.local/state/kelvora, mode 0700), one folder per run of the program, each with a lock file
// the run holds locked (flock) for as long as it runs. The system drops the lock when the run
// ends however it ends, so a folder whose lock can be taken belongs to a run that is over, and
// a second instance never takes the folder of one still running.
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv {

QString JournalStateFolder();

class RunFolder {
 public:
  // A new folder for this run, locked; nullptr when the state folder cannot be made.
  static std::unique_ptr<RunFolder> Create(const QString& stateFolder);
  // The folders of runs that are over, each locked now by this run.
  static std::vector<std::unique_ptr<RunFolder>> ClaimEnded(const QString& stateFolder);
  ~RunFolder();  // releases the lock; the folder stays
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  QString path() const { return path_; }
  // The journals in it, oldest name first.
  QStringList journals() const;
  // Removes the folder with everything in it.
  void remove();

 private:
  RunFolder(QString path, int lock) : path_(std::move(path)), lock_(lock) {}
  QString path_;
  int lock_;
};

// Moves a journal that could not be read or restored out of the way, to the state folder's
// "damaged" folder, so that it is never offered again but stays for a look; returns where.
QString PutJournalAside(const QString& stateFolder, const QString& journal);

inline constexpr char kJournalSuffix[] = ".kvj";

}  // namespace kv
