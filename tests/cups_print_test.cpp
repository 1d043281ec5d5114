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

#include <unistd.h>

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
    for (int i = 0; i < 100 && !QFile::exists(root_ + "/cups.sock"); ++i) QThread::msleep(50);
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

class CupsPrintTest : public kvtest::AppTest {};

TEST_F(CupsPrintTest, TheDefaultPrinterReceivesEveryLineWithTheDesignedPageBreaks) {
  if (!g_cups->skipReason.isEmpty()) GTEST_SKIP() << g_cups->skipReason.toStdString();
  ASSERT_EQ(QPrinterInfo::defaultPrinter().printerName(), QStringLiteral("kvpdf"));
  ui.printer = [] { return kv::MakeDefaultQtPrinter(); };

  // Lines per page follow from the line height h and the printable height H of the default
  // printer: a page ends after the first line whose y reaches H - 2h, so no line is cut off.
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
  ASSERT_GT(perPage, 10);

  QStringList lines;
  for (int i = 1; i <= perPage + 5; ++i) lines << QStringLiteral("第%1行 line %1").arg(i);
  TFrmNote* note = FrmMain->RecordWindows().front();
  note->Memo->setPlainText(lines.join('\n') + '\n');
  FrmMain->MnuPrint->trigger();
  ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();

  const QString job = g_cups->WaitForJob();
  ASSERT_FALSE(job.isEmpty()) << "no job reached the queue";
  QProcess pdftotext;
  pdftotext.start("pdftotext", {job, "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(30000));
  // The CJK font maps some ideographs to radical code points too: compare folded.
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
  const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), 2) << "lines per page " << perPage << "\n" << text.toStdString();
  auto pageLines = [](const QString& page) {
    QStringList out;
    for (const QString& line : page.split('\n'))
      if (!line.trimmed().isEmpty()) out << line.trimmed();
    return out;
  };
  EXPECT_EQ(pageLines(pages[0]).join('|'), lines.mid(0, perPage).join('|'));
  EXPECT_EQ(pageLines(pages[1]).join('|'), lines.mid(perPage).join('|'));
}
