// Printing a record window on a real CUPS server, whose default queue keeps each job's file.
// The program prints as it does for a user: PrintFile on the system's default printer.
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/QtPrinter.h"
#include "support/AppFixture.h"

namespace {

// A private cupsd on a local socket with one raw queue "kvpdf", the default.
class CupsServer {
 public:
  QString skipReason;

  bool Start() {
    if (geteuid() != 0) return Skip("needs root to run a private cupsd");
    if (!QFile::exists("/usr/sbin/cupsd") || QStandardPaths::findExecutable("lpadmin").isEmpty())
      return Skip("cupsd or lpadmin not installed (package cups)");
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) return Skip("pdftotext not installed (poppler-utils)");
    root_ = dir_.path();
    for (const char* sub : {"conf", "bin/backend", "spool", "tmp", "cache", "state", "log", "out"})
      QDir().mkpath(root_ + "/" + sub);
    for (const char* sub : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"})
      QFile::link(QStringLiteral("/usr/lib/cups/") + sub, root_ + "/bin/" + sub);
    Write("bin/backend/kvsave",
          "#!/bin/sh\n"
          "if [ $# -eq 0 ]; then echo 'direct kvsave \"Unknown\" \"Keep job file\"'; exit 0; fi\n"
          "if [ -n \"$6\" ]; then cp \"$6\" \"" + root_ + "/out/job-$1.tmp\"; else cat > \"" + root_ +
              "/out/job-$1.tmp\"; fi\n"
              "mv \"" + root_ + "/out/job-$1.tmp\" \"" + root_ + "/out/job-$1.pdf\"\n");
    QFile::setPermissions(root_ + "/bin/backend/kvsave", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* sub : {"", "/bin", "/bin/backend"})
      QFile::setPermissions(root_ + sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    Write("conf/cupsd.conf", "Listen " + root_ + "/cups.sock\nLogLevel warn\nBrowsing Off\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n");
    Write("conf/cups-files.conf", "ServerRoot " + root_ + "/conf\nServerBin " + root_ + "/bin\nRequestRoot " + root_ +
                                      "/spool\nTempDir " + root_ + "/tmp\nCacheDir " + root_ + "/cache\nStateDir " +
                                      root_ + "/state\nErrorLog " + root_ + "/log/error_log\nAccessLog " + root_ +
                                      "/log/access_log\nPageLog " + root_ + "/log/page_log\n");
    daemon_.start("/usr/sbin/cupsd", {"-f", "-c", root_ + "/conf/cupsd.conf", "-s", root_ + "/conf/cups-files.conf"});
    if (!daemon_.waitForStarted(10000)) return Skip("cupsd did not start");
    qputenv("CUPS_SERVER", (root_ + "/cups.sock").toLocal8Bit());
    for (int i = 0; i < 600 && !QFile::exists(root_ + "/cups.sock"); ++i) QThread::msleep(50);
    if (!Run("lpadmin", {"-p", "kvpdf", "-E", "-v", "kvsave:/"}) || !Run("lpadmin", {"-d", "kvpdf"}))
      return Skip("lpadmin could not create the queue");
    return true;
  }

  ~CupsServer() {
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      daemon_.waitForFinished(5000);
    }
  }

  // Another queue like the default one; refusing jobs when asked.
  bool AddQueue(const QString& name, bool refusing) {
    return Run("lpadmin", {"-p", name, "-E", "-v", "kvsave:/"}) && (!refusing || Run("cupsreject", {name}));
  }
  bool SetDefault(const QString& name) { return Run("lpadmin", {"-d", name}); }
  // Every job the queue ever had, done or not.
  QString JobsOf(const QString& queue) const {
    QProcess process;
    process.start("lpstat", {"-W", "all", "-o", queue});
    process.waitForFinished(20000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
  }
  void ForgetJobFiles() const {
    for (const QString& job : QDir(root_ + "/out").entryList({"job-*"})) QFile::remove(root_ + "/out/" + job);
  }
  QString root() const { return root_; }

  // The first job's file, waiting for the backend to write it.
  QString WaitForJob() const {
    for (int i = 0; i < 600; ++i) {
      const QStringList jobs = QDir(root_ + "/out").entryList({"job-*.pdf"});
      if (!jobs.isEmpty()) return root_ + "/out/" + jobs.front();
      QThread::msleep(50);
    }
    return QString();
  }

 private:
  bool Skip(const QString& reason) {
    skipReason = reason;
    return false;
  }
  void Write(const QString& relative, const QString& text) {
    QFile file(root_ + "/" + relative);
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  }
  static bool Run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(20000) && process.exitCode() == 0;
  }

  QTemporaryDir dir_;
  QString root_;
  QProcess daemon_;
};

CupsServer* g_cups = nullptr;

class CupsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_cups = new CupsServer;
    if (!g_cups->Start()) std::fprintf(stderr, "CUPS printing not tested: %s\n", qPrintable(g_cups->skipReason));
  }
  void TearDown() override { delete g_cups; }
};
[[maybe_unused]] const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CupsEnvironment);

}  // namespace

class CupsPrintTest : public kvtest::AppTest {
 protected:
  void SetUp() override {
    kvtest::AppTest::SetUp();
    if (!g_cups->skipReason.isEmpty()) GTEST_SKIP() << g_cups->skipReason.toStdString();
    g_cups->ForgetJobFiles();
    ui.printer = [] { return kv::MakeDefaultQtPrinter(); };
  }

  // Lines per page follow from the line height h and the printable height H of the default
  // printer: a page ends after the first line whose y reaches H - 2h, so no line is cut off.
  static int LinesPerPage() {
    QPrinter probe(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    const int h = QFontMetrics(QFont(font, &probe), &probe).height();
    const int pageHeight = probe.pageLayout().paintRectPixels(probe.resolution()).height();
    int perPage = 0;
    for (int y = 10; y < pageHeight - h;) {
      y += h;
      ++perPage;
    }
    return perPage;
  }

  static QStringList Numbered(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << QStringLiteral("第%1行 line %1").arg(i);
    return lines;
  }

  // The text of each page of the job's document, one trimmed line per printed line.
  static std::vector<QStringList> PagesOf(const QString& job) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {job, "-"});
    pdftotext.waitForFinished(120000);
    // The CJK font maps some ideographs to radical code points too: compare folded.
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    std::vector<QStringList> pages;
    for (const QString& page : text.split('\f', Qt::SkipEmptyParts)) {
      QStringList lines;
      for (const QString& line : page.split('\n'))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
      if (!lines.isEmpty()) pages.push_back(lines);
    }
    return pages;
  }

  // Prints lines from the record window and checks that the job holds all of them, perPage a page.
  void PrintAndExpectEveryLine(const QStringList& lines) {
    const int perPage = LinesPerPage();
    ASSERT_GT(perPage, 10);
    TFrmNote* note = FrmMain->RecordWindows().front();
    note->Memo->setPlainText(lines.join('\n') + '\n');
    FrmMain->MnuPrint->trigger();
    ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();
    const QString job = g_cups->WaitForJob();
    ASSERT_FALSE(job.isEmpty()) << "no job reached the queue";
    const std::vector<QStringList> pages = PagesOf(job);
    ASSERT_EQ(pages.size(), size_t((lines.size() + perPage - 1) / perPage)) << "lines per page " << perPage;
    for (size_t i = 0; i < pages.size(); ++i)
      EXPECT_EQ(pages[i].join('|'), lines.mid(qsizetype(i) * perPage, perPage).join('|')) << "page " << i + 1;
  }
};

TEST_F(CupsPrintTest, TheDefaultPrinterReceivesEveryLineWithTheDesignedPageBreaks) {
  ASSERT_EQ(QPrinterInfo::defaultPrinter().printerName(), QStringLiteral("kvpdf"));
  PrintAndExpectEveryLine(Numbered(LinesPerPage() + 5));
}

// A queue that refuses jobs is an error naming the printer, and no job is left behind.
TEST_F(CupsPrintTest, AQueueThatRefusesJobsIsAnErrorNamingThePrinter) {
  ASSERT_TRUE(g_cups->AddQueue("kvrefuse", true));
  ASSERT_TRUE(g_cups->SetDefault("kvrefuse"));
  TFrmNote* note = FrmMain->RecordWindows().front();
  note->Memo->setPlainText(Numbered(20).join('\n'));
  FrmMain->MnuPrint->trigger();
  g_cups->SetDefault("kvpdf");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("kvrefuse"))) << ui.boxes[0].text.toStdString();
  EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error);
  EXPECT_EQ(g_cups->JobsOf("kvrefuse"), QString());
  EXPECT_TRUE(QDir(g_cups->root() + "/out").entryList({"job-*"}).isEmpty());
}

// The document never passes through the temporary folder: with that folder full, every page of
// a long document still arrives.
TEST_F(CupsPrintTest, AFullTemporaryFolderDoesNotTruncateTheJob) {
  const QString folder = g_cups->root() + "/fulltmp";
  QDir().mkpath(folder);
  if (::mount("kelvora-test", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
    GTEST_SKIP() << "mount failed: " << std::strerror(errno);
  {
    QFile filler(folder + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  const QByteArray savedTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(folder));
  PrintAndExpectEveryLine(Numbered(7600));
  if (savedTmp.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", savedTmp);
  ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}
