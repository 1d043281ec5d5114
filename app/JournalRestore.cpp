#include "app/JournalRestore.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "app/RecordJournal.h"
#include "app/UMain.h"
#include "core/text/TextStore.h"
#include "platform/Application.h"
#include "platform/FileFingerprint.h"
#include "platform/JournalFolder.h"
#include "platform/TextFileReader.h"
#include "platform/TextView.h"
#include "platform/Ui.h"
#include "record/UFrmNote.h"

namespace kv {
namespace {

// Beside a journal while its window is being restored: a run that ends meanwhile leaves it, and
// the next start moves that journal aside instead of trying again.
const QString kAttempt = QStringLiteral(".restoring");

journal::JournalRead ReadJournalFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return journal::ReadJournal(file.readAll());
}

// The file as the window reads it (read again when it was misjudged), with a progress dialog
// while that takes long.
TextStore ReadFileText(QWidget* owner, const QString& path) {
  std::unique_ptr<TextFileReader> reader = std::make_unique<TextFileReader>(path);
  ProgressRequest request;
  request.owner = owner;
  request.caption = NoticeCaption();
  request.label = QStringLiteral("正在恢复记录窗口：%1").arg(path);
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

bool SameFile(const journal::FileIdentity& recorded, const journal::FileIdentity& now) {
  return now.size == recorded.size && now.mtimeNs == recorded.mtimeNs &&
         (recorded.digest.isEmpty() || now.digest == recorded.digest);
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

bool FillFromJournal(TFrmNote* note, const journal::JournalState& state, QString* why) {
  try {
    TextStore store;
    if (state.base == journal::JournalState::Base::File) {
      const QString& path = state.file.path;
      const journal::FileIdentity now = state.file.digest.isEmpty() ? StatFile(path) : IdentifyFile(path);
      if (!SameFile(state.file, now)) {
        *why = QStringLiteral("文件%1已被改变或不能读取").arg(path);
        return false;
      }
      store = ReadFileText(note->window(), path);
    } else {
      store = TextStore::fromText(state.snapshot);
    }
    if (!journal::ReplayEdits(store, state.edits)) {
      *why = QStringLiteral("日志中的修改与文本不符");
      return false;
    }
    note->Memo->setStore(std::move(store));
  } catch (const std::exception& error) {
    *why = QString::fromUtf8(error.what());
    return false;
  }
  if (!state.caption.isEmpty()) note->setWindowTitle(state.caption);
  note->FileName = state.fileName;
  note->SetEncoding(state.encoding);
  return true;
}

void RestoreEndedRuns(TFrmMain* main, RecordJournal& journal) {
  std::vector<std::unique_ptr<RunFolder>> ended = RunFolder::ClaimEnded(journal.stateFolder());
  if (ended.empty() || !journal.EnsureRun()) return;
  struct Offer {
    QString path;
    journal::JournalRead read;
  };
  std::vector<Offer> offers;
  std::vector<std::pair<QDateTime, QString>> closed;
  QStringList failures;
  auto putAside = [&](const QString& path, const QString& why) {
    failures << RestoreFailure(path, PutJournalAside(journal.stateFolder(), path), why);
  };
  for (const std::unique_ptr<RunFolder>& run : ended) {
    for (const QString& path : run->journals()) {
      if (QFile::exists(path + kAttempt)) {
        putAside(path, QStringLiteral("上次恢复时程序意外中止"));
        continue;
      }
      journal::JournalRead read = ReadJournalFile(path);
      if (read.status != journal::JournalRead::Status::Ok) {
        putAside(path, UnreadableJournal(read));
        continue;
      }
      if (!read.state.closed && !read.state.modified) continue;
      // Into this run's folder, so that the ended run's folder can go; a run that ends before
      // the question is answered leaves them there to be offered again.
      const QString mine = journal.NewJournalPath();
      const QDateTime closedAt = QFileInfo(path).lastModified();
      if (!QFile::rename(path, mine)) continue;
      if (read.state.closed) {
        closed.push_back({closedAt, mine});
      } else {
        offers.push_back({mine, std::move(read)});
      }
    }
  }
  for (const std::unique_ptr<RunFolder>& run : ended) run->remove();
  ended.clear();
  // Windows closed in those runs can still be reopened, the most recently closed first.
  std::sort(closed.begin(), closed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [at, path] : closed) journal.KeepClosed(path);

  if (!offers.empty()) {
    const QString question =
        QStringLiteral("上次运行没有正常结束，有%1个记录窗口的内容没有保存。是否恢复这些记录窗口？").arg(offers.size());
    const bool restore = MessageBox(main, question, NoticeCaption(), MsgIcon::Question, MsgButtons::YesNo) ==
                         MsgResult::Yes;
    for (const Offer& offer : offers) {
      if (!restore) {
        QFile::remove(offer.path);
        continue;
      }
      QFile attempt(offer.path + kAttempt);
      attempt.open(QIODevice::WriteOnly);
      attempt.close();
      QString why;
      const bool restored = journal.Restore(offer.path, offer.read, &why) != nullptr;
      QFile::remove(offer.path + kAttempt);
      if (!restored) putAside(offer.path, why);
    }
  }
  if (!failures.isEmpty()) MessageBox(main, failures.join(QLatin1Char('\n')), NoticeCaption(), MsgIcon::Warning);
}

}  // namespace kv
