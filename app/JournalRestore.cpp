#include "app/JournalRestore.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <exception>
#include <future>
#include <vector>

#include "app/RecordJournal.h"
#include "app/UMain.h"
#include "core/journal/JournalTextLength.h"
#include "core/text/TextStore.h"
#include "platform/Application.h"
#include "platform/FileFingerprint.h"
#include "platform/FileIdentity.h"
#include "platform/JournalBaseCopy.h"
#include "platform/JournalFolder.h"
#include "platform/TextFileReader.h"
#include "platform/TextView.h"
#include "platform/Ui.h"
#include "record/UFrmNote.h"

namespace kv {
namespace {

// The file at `path` as the window reads it (read again when it was misjudged), with a progress
// dialog (naming the window's file `shown`) while that takes long.
TextStore ReadFileText(QWidget* owner, const QString& path, const QString& shown) {
  std::unique_ptr<TextFileReader> reader = std::make_unique<TextFileReader>(path);
  ProgressRequest request;
  request.owner = owner;
  request.caption = NoticeCaption();
  request.label = QStringLiteral("正在恢复记录窗口：%1").arg(shown);
  request.maximum = 1000;
  request.minimumDurationMs = 300;
  request.resetAtMaximum = false;
  const std::unique_ptr<Progress> progress = Ui().progress(request);
  progress->setValue(0);
  for (;; reader = reader->readAgain()) {
    QEventLoop loop;
    QObject::connect(reader.get(), &TextFileReader::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      const qint64 size = reader->size();
      progress->setValue(size > 0 ? int(std::min<qint64>(999, reader->bytesRead() * 1000 / size)) : 0);
    });
    reader->start();
    tick.start(50);
    loop.exec();
    if (const std::exception_ptr error = reader->error()) std::rethrow_exception(error);
    if (!reader->misjudged()) break;
  }
  TextStore store;
  store.takeFrom(reader->builder());
  return store;
}

// Whether the file still holds what the window read from it: its content decides once its
// digest is known (a touch or an identical rewrite changes nothing), else its size and time.
bool SameContent(const journal::FileIdentity& recorded, const journal::FileIdentity& now) {
  if (now.size < 0) return false;
  if (!recorded.digest.isEmpty()) return now.digest == recorded.digest;
  return now.size == recorded.size && now.mtimeNs == recorded.mtimeNs;
}

// How long the restore waits for a file to be looked at (read whole for its digest) before it
// takes the file for one that cannot be reached.
constexpr qint64 kFileCheckBoundMs = 20000;

// The file's identity with its digest, worked out off the GUI thread while the program answers;
// nothing when the file did not answer in time (a file system that stopped answering: the
// worker is left to it).
std::optional<journal::FileIdentity> IdentifyInTime(const QString& path) {
  struct Check {
    std::atomic<bool> done{false};
    journal::FileIdentity result;
  };
  const auto check = std::make_shared<Check>();
  std::thread([check, path] {
    check->result = IdentifyFile(path);
    check->done.store(true, std::memory_order_release);
  }).detach();
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (check->done.load(std::memory_order_acquire) || clock.elapsed() > kFileCheckBoundMs) loop.quit();
  });
  poll.start(2);
  if (!check->done.load(std::memory_order_acquire)) loop.exec();
  if (!check->done.load(std::memory_order_acquire)) return std::nullopt;
  return check->result;
}

// Whether the copy beside the journal holds what the window read from its file.
bool GoodCopy(const journal::JournalState& state, const QString& copy) {
  if (state.baseCopy.size < 0) return false;
  if (!state.file.digest.isEmpty() && state.baseCopy.digest != state.file.digest) return false;
  const std::optional<journal::FileIdentity> now = IdentifyInTime(copy);
  return now && now->digest == state.baseCopy.digest;
}

FileIdentity ToIdentity(const journal::KnownFile& known) {
  FileIdentity identity;
  identity.device = known.device;
  identity.inode = known.inode;
  identity.size = known.size;
  identity.modifiedNs = known.mtimeNs;
  identity.changedNs = known.ctimeNs;
  identity.folderDevice = known.folderDevice;
  identity.folderInode = known.folderInode;
  identity.digest = known.digest;
  return identity;
}

}  // namespace

QString UnreadableJournal(const journal::JournalRead& read) {
  return read.status == journal::JournalRead::Status::Corrupt ? QStringLiteral("日志文件已损坏")
                                                              : QStringLiteral("不是本软件的日志文件");
}

QString RestoreFailure(const QString& journal, const QString& aside, const QString& why) {
  const QString kept = aside.isEmpty() ? QStringLiteral("已删除") : QStringLiteral("已移到%1").arg(aside);
  return QStringLiteral("不能恢复记录窗口的日志%1（%2），%3。").arg(journal, why, kept);
}

FillResult FillFromJournal(TFrmNote* note, const journal::JournalState& state, const QString& journal,
                           QString* why) {
  // The file as the journal knew it, so that a save still sees another program's changes; one
  // the journal knew nothing of (a file changed since its base) never matches the file now.
  FileIdentity known = state.known.size >= 0 && state.known.path == state.fileName ? ToIdentity(state.known)
                                                                                   : FileIdentity{};
  try {
    TextStore store;
    if (state.base == journal::JournalState::Base::File) {
      const QString& path = state.file.path;
      const QString copy = BaseCopyPath(journal);
      const std::optional<journal::FileIdentity> now = IdentifyInTime(path);
      if (now && SameContent(state.file, *now)) {
        store = ReadFileText(note->window(), path, path);
        if (state.fileName == path) known = IdentityOfPath(path);  // as if the window had just read it
      } else if (GoodCopy(state, copy)) {
        store = ReadFileText(note->window(), copy, path);
        if (!known.known() && state.fileName == path) {
          known = {};
          known.size = state.file.size;
          known.modifiedNs = state.file.mtimeNs;
        }
      } else if (!now) {
        *why = QStringLiteral("文件%1没有响应").arg(path);
        return FillResult::Unreachable;
      } else {
        *why = QStringLiteral("文件%1已被改变或不能读取").arg(path);
        return FillResult::Failed;
      }
    } else {
      store = TextStore::fromText(state.snapshot);
    }
    if (!journal::ReplayEdits(store, state.edits)) {
      *why = QStringLiteral("日志中的修改与文本不符");
      return FillResult::Failed;
    }
    note->Memo->setStore(std::move(store));
  } catch (const std::exception& error) {
    *why = QString::fromUtf8(error.what());
    return FillResult::Failed;
  }
  if (!state.caption.isEmpty()) note->setWindowTitle(state.caption);
  note->FileName = state.fileName;
  note->SetEncoding(state.encoding);
  note->KnowFileAs(known);
  return FillResult::Filled;
}

namespace {

struct Offer {
  QString path;
  journal::JournalRead read;
  QDateTime changed;
  size_t run;  // which of the ended runs holds it
};

QString Caption(const journal::JournalState& state) {
  return state.caption.isEmpty() ? QStringLiteral("记录文件") : state.caption;
}

// One window as the question names it: its caption, how long its text is, when it last changed.
QString OfferLine(const Offer& offer) {
  const journal::JournalState& state = offer.read.state;
  const std::optional<qint64> length = journal::RestoredTextLength(state);
  const QString size = length ? QStringLiteral("%L1个字符").arg(*length)
                              : QStringLiteral("文件%1及其后的修改").arg(state.file.path);
  // The journal's end was cut off (a crash while it was written, a full disk): say what is lost.
  const QString cut = offer.read.droppedBytes > 0 && !offer.read.damaged
                          ? QStringLiteral("；最后的修改没有完整写入日志，不能恢复")
                          : QString();
  return QStringLiteral("  %1（%2，最后修改于%3%4）")
      .arg(Caption(state), size, offer.changed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), cut);
}

QString RestoreQuestionText(const std::vector<Offer>& offers, bool byAccident) {
  QStringList text;
  text << (byAccident ? QStringLiteral("上次运行没有正常结束，有%1个记录窗口的内容没有保存：")
                      : QStringLiteral("上次运行关闭主窗口或注销时没有退出本软件，有%1个记录窗口的内容没有保存："))
              .arg(offers.size());
  for (const Offer& offer : offers) text << OfferLine(offer);
  text << QStringLiteral("选“恢复”打开这些记录窗口；选“以后再说”保留它们，下次启动时再问；选“放弃”删除它们。");
  return text.join(QLatin1Char('\n'));
}

enum class Answer { Restore, Later, Discard };


// The question, with 放弃 asked once more; Esc or closing the box is 以后再说.
Answer AskAboutOffers(TFrmMain* main, const std::vector<Offer>& offers, bool byAccident) {
  ChoiceRequest question;
  question.parent = main;
  question.caption = NoticeCaption();
  question.text = RestoreQuestionText(offers, byAccident);
  question.buttons = {QStringLiteral("恢复"), QStringLiteral("以后再说"), QStringLiteral("放弃")};
  question.defaultButton = 0;
  question.escapeButton = 1;
  ChoiceRequest confirm;
  confirm.parent = main;
  confirm.caption = NoticeCaption();
  confirm.icon = MsgIcon::Warning;
  confirm.text = QStringLiteral("放弃以后，这%1个记录窗口的内容不能再恢复。确实要放弃吗？").arg(offers.size());
  confirm.buttons = {QStringLiteral("放弃"), QStringLiteral("返回")};
  confirm.defaultButton = 1;
  confirm.escapeButton = 1;
  for (;;) {
    const int answer = Ui().choose(question);
    if (answer == 0) return Answer::Restore;
    if (answer != 2) return Answer::Later;
    if (Ui().choose(confirm) == 0) return Answer::Discard;
  }
}

}  // namespace

void RestoreEndedRuns(TFrmMain* main, RecordJournal& journal) {
  QString refusal;
  std::vector<std::unique_ptr<RunFolder>> ended = RunFolder::ClaimEnded(journal.stateFolder(), &refusal);
  if (!refusal.isEmpty()) {
    journal.EnsureRun();  // refused as well, and says why once
    return;
  }
  if (ended.empty()) return;
  // A state folder that cannot be written to still gives its windows back; they are not
  // journaled in this run, and their journals stay to be offered again.
  const bool journaling = journal.EnsureRun();
  std::vector<Offer> offers;
  std::vector<std::pair<QDateTime, QString>> closed;
  QStringList failures;
  bool byAccident = false;
  auto putAside = [&](const QString& path, const QString& why) {
    failures << RestoreFailure(path, PutJournalAside(journal.stateFolder(), path), why);
  };
  // The journals are read and checked a few at a time side by side: faster than one by one,
  // and only those few are held twice (their bytes and their state) at once.
  struct Reading {
    QString path;
    size_t run;
    std::future<std::optional<journal::JournalRead>> read;
  };
  std::vector<Reading> readings;
  for (size_t run = 0; run < ended.size(); ++run)
    for (const QString& path : ended[run]->journals()) readings.push_back({path, run, {}});
  constexpr size_t kReadAtOnce = 4;
  auto start = [&](size_t i) {
    if (i >= readings.size()) return;
    readings[i].read = std::async(std::launch::async, [path = readings[i].path]() -> std::optional<journal::JournalRead> {
      const std::optional<QByteArray> bytes = ReadOwnFile(path);
      if (!bytes) return std::nullopt;
      return journal::ReadJournal(*bytes);
    });
  };
  for (size_t i = 0; i < kReadAtOnce; ++i) start(i);
  std::vector<Offer> found;
  for (size_t i = 0; i < readings.size(); ++i) {
    Reading& reading = readings[i];
    std::optional<journal::JournalRead> read = reading.read.get();
    start(i + kReadAtOnce);
    if (!read) continue;  // not the user's own file: left alone
    if (read->status != journal::JournalRead::Status::Ok) {
      putAside(reading.path, UnreadableJournal(*read));
      continue;
    }
    if (!read->state.closed && !read->state.modified) continue;
    found.push_back({reading.path, std::move(*read), QFileInfo(reading.path).lastModified(), reading.run});
  }
  // Two journals of one window (a run folder copied, a journal left behind): the one changed
  // last is the window, the others are put aside.
  std::stable_sort(found.begin(), found.end(), [](const Offer& a, const Offer& b) { return a.changed > b.changed; });
  QSet<QByteArray> seen;
  std::vector<bool> keep(ended.size(), false);  // run folders that still hold a journal to keep
  for (Offer& candidate : found) {
    const QByteArray& id = candidate.read.state.windowId;
    if (!id.isEmpty() && seen.contains(id)) {
      putAside(candidate.path, QStringLiteral("与另一个日志记录的是同一个记录窗口"));
      continue;
    }
    seen.insert(id);
    if (candidate.read.state.closed) {
      // Into this run's folder, to be reopened in this run.
      const QString mine = journal.NewJournalPath();
      if (MoveJournal(candidate.path, mine)) closed.push_back({candidate.changed, mine});
      else keep[candidate.run] = true;
      continue;
    }
    if (!ended[candidate.run]->endedByClose()) byAccident = true;
    offers.push_back(std::move(candidate));
  }
  // Offered in the order they were made.
  std::sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) {
    return a.run != b.run ? a.run < b.run : a.path < b.path;
  });
  // Windows closed in those runs can still be reopened, the most recently closed first.
  std::sort(closed.begin(), closed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [at, path] : closed) journal.KeepClosed(path);

  // With nothing to offer, what is left of those runs (journals of windows saved) goes.
  const Answer answer = offers.empty() ? Answer::Discard : AskAboutOffers(main, offers, byAccident);
  // A journal stays where it is until the answer, and on 以后再说 after it.
  if (answer == Answer::Later)
    for (const Offer& offer : offers) keep[offer.run] = true;
  if (answer == Answer::Restore) {
    // Each journal moves into this run's folder once its window is filled from it: a restore cut
    // short by a crash or a kill offers every window again whole at the next start.
    for (Offer& offer : offers) {
      const QString caption = Caption(offer.read.state);
      const QString damagedCopy =
          offer.read.damaged ? CopyJournalAside(journal.stateFolder(), offer.path) : QString();
      const RecordJournal::Restored restored = journal.Restore(offer.path, journal.NewJournalPath(), offer.read);
      if (restored.note) {
        if (restored.journal == offer.path) keep[offer.run] = true;
        if (offer.read.damaged) failures << DamagedJournal(caption, damagedCopy);
      } else if (restored.unreachable) {
        keep[offer.run] = true;
        failures << QStringLiteral("记录窗口“%1”没有恢复：%2。它的日志保留着，下次启动时还会询问。").arg(caption, restored.why);
      } else {
        putAside(offer.path, restored.why);
      }
      offer.read = {};  // its text is the window's now: never held twice
    }
  }
  for (size_t run = 0; run < ended.size(); ++run)
    if (!keep[run]) ended[run]->remove();
  ended.clear();
  if (!journaling && answer != Answer::Later && !offers.empty())
    failures << QStringLiteral("记录窗口的日志文件夹%1不能写入：本次运行不保存日志，上次的日志都保留着，下次启动时还会询问。")
                    .arg(journal.stateFolder());
  if (!failures.isEmpty()) MessageBox(main, failures.join(QLatin1Char('\n')), NoticeCaption(), MsgIcon::Warning);
}

QString DamagedJournal(const QString& caption, const QString& copy) {
  const QString kept = copy.isEmpty() ? QString() : QStringLiteral("完整的日志已复制到%1。").arg(copy);
  return QStringLiteral("记录窗口“%1”的日志中间已损坏，只恢复了损坏之前的内容。%2").arg(caption, kept);
}

}  // namespace kv
