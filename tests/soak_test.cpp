// Ten thousand rounds of: open a dialog from its menu, calculate, record the output, which
// closes it — across all fourteen dialogs in turn — then save the record window. Nothing may
// go wrong on the way, the program's memory apart from the record window's own text stays
// where it was after a warm-up, and the saved file holds every record in order.
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;
using kvtest::FindDialog;

namespace {

constexpr int kRounds = 10000;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizers look for memory errors and leaks on every round; their allocator holds freed
// memory back on purpose, so the process's size says nothing there.
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif

struct SoakCase {
  const char* name;
  const char* menu;
  std::vector<const char*> press;  // in order, before the record button
  const char* record;
  const char* header;
  int separator = 29;
};

const std::vector<SoakCase>& Dialogs() {
  static const std::vector<SoakCase> dialogs = {
      {"FrmAreaRetangle", "MnuAreaRetangle", {"BtnCalc"}, "BitBtn1", "*****矩形面积计算*****"},
      {"FrmAreaCircle", "MnuCircle", {"BtnCalcArea"}, "BtnCalc", "*****圆形面积计算*******", 25},
      {"FrmEll", "MnuEllipseCalc", {"BtnCalc"}, "BtnSave", "*****椭圆计算*****"},
      {"FrmPCalc", "MnuEP", {"BtnCalc"}, "BtnSaveClose", "*****物体动能动量计算*****"},
      {"FrmFMa", "MnuFMa", {"BtnCalcA", "BtnF", "BtnCalcM"}, "BtnSaveClose", "*****物体力与加速度计算*****"},
      {"FrmF2P", "MnuF2P", {"BtnCalcP", "BtnCalcV", "BtnCalcF"}, "BtnSaveClose", "*****力与功率数据计算*****"},
      {"FrmRound", "MnuRound", {"BtnCalc"}, "BitBtn1", "*****旋转运动数据计算*****"},
      {"FrmNCalc", "MnuNCalc", {"BtnCalc"}, "BtnSave", "*****原子中子碰撞反应计算*****"},
      {"FrmAtomR", "MnuAtomCoreR", {"BtnCalc"}, "BtnSaveClose", "*****原子核数据计算*****"},
      {"FrmLuAtom", "MnuLuAtom", {"BtnCalc"}, "BitBtn1", "*****原子α粒子散射数据计算*****"},
      {"FrmMa", "MnuMA", {"BtnCalc"}, "BtnSaveClose", "*****原子绝对质量数据计算*****"},
      {"FrmCLife", "MnuCLife", {"BtnCalc"}, "BitBtn1", "*****电容器寿命数据计算*****"},
      // Without an auto-clear box its memo would grow with every round: empty it first.
      {"FrmGenStrs", "MnuGenStrs", {"BtnClear", "BtnGen"}, "BtnSaveClose", "*****产生指定的字符串集合*****"},
      {"FrmGenStr", "MnuStr", {"BtnGen"}, "BtnSave", "*****高级字符串自动产生结果*****"},
  };
  return dialogs;
}

struct Memory {
  double residentMiB;
  double heapMiB;  // in use by malloc
};

// Measured with freed memory handed back to the system first.
Memory MemoryNow() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  ::malloc_trim(0);
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  const struct mallinfo2 info = ::mallinfo2();
  return {double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1 << 20),
          double(info.uordblks + info.hblkhd) / (1 << 20)};
}

QByteArray Digest(const QString& text) {
  return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2),
                                  QCryptographicHash::Sha256);
}

}  // namespace

class SoakTest : public AppTest {
 protected:
  // Opens the dialog from its menu and, inside its modal loop, presses its buttons and then its
  // record button. Returns what went wrong, or nothing.
  QString Round(const SoakCase& soakCase, QAction* menu, QDialog* dialog) {
    // The fake's own record of what was shown would otherwise grow with the rounds.
    ui.modals.clear();
    ui.progresses.clear();
    QString problem = QStringLiteral("the dialog was not shown modally");
    QTimer inside;  // fires in the dialog's modal loop, or never
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, dialog, [&] {
      if (QApplication::activeModalWidget() != dialog) {
        if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
        return;
      }
      problem.clear();
      for (const char* name : soakCase.press) dialog->findChild<QPushButton*>(QLatin1String(name))->click();
      dialog->findChild<QPushButton*>(QLatin1String(soakCase.record))->click();
      if (dialog->isVisible()) {
        problem = QStringLiteral("the record button did not close the dialog");
        dialog->reject();
      }
    });
    inside.start(0);
    menu->trigger();
    if (problem.isEmpty() && !ui.boxes.empty()) problem = QStringLiteral("a box was shown: ") + ui.boxes.front().text;
    return problem;
  }

  TFrmNote* FreshRecordWindow() {
    kvtest::CloseAllRecordWindows();
    return FrmMain->NewRecordWindow();
  }
};

TEST_F(SoakTest, TenThousandRoundsThroughEveryDialogKeepMemoryFlatAndEveryRecord) {
  struct Entry {
    const SoakCase* soakCase;
    QAction* menu;
    QDialog* dialog;
  };
  std::vector<Entry> entries;
  for (const SoakCase& soakCase : Dialogs()) {
    auto* menu = FrmMain->findChild<QAction*>(QLatin1String(soakCase.menu));
    QDialog* dialog = FindDialog(soakCase.name);
    ASSERT_TRUE(menu && dialog) << soakCase.name;
    for (const char* name : soakCase.press) ASSERT_NE(dialog->findChild<QPushButton*>(QLatin1String(name)), nullptr) << name;
    ASSERT_NE(dialog->findChild<QPushButton*>(QLatin1String(soakCase.record)), nullptr) << soakCase.record;
    entries.push_back({&soakCase, menu, dialog});
  }
  const int count = int(entries.size());

  // Warm-up: every dialog twice, and a save, into a window that is then thrown away.
  QTemporaryDir dir;
  FreshRecordWindow();
  for (int i = 0; i < 2 * count; ++i) {
    const Entry& e = entries[std::size_t(i % count)];
    ASSERT_EQ(Round(*e.soakCase, e.menu, e.dialog), QString()) << e.soakCase->name;
  }
  ui.saveAnswers = {dir.filePath("warm-up.txt")};
  FrmMain->MnuSaveAs->trigger();
  TFrmNote* note = FreshRecordWindow();
  const Memory before = MemoryNow();

  int circles = 0;
  for (int i = 0; i < kRounds; ++i) {
    const Entry& e = entries[std::size_t(i % count)];
    ASSERT_EQ(Round(*e.soakCase, e.menu, e.dialog), QString()) << e.soakCase->name << " in round " << i;
    circles += e.soakCase->separator == 25;
  }
  const Memory withRecords = MemoryNow();

  const QString saved = dir.filePath("soak.txt");
  ui.saveAnswers = {saved};
  FrmMain->MnuSaveAs->trigger();
  ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();
  ASSERT_EQ(note->FileName, saved);
  const QByteArray windowText = Digest(kv::MemoText(note->Memo));
  FreshRecordWindow();
  const Memory after = MemoryNow();
  std::printf("%d rounds: resident %.1f MiB before, %.1f MiB with the records, %.1f MiB after closing their window; "
              "heap %.2f -> %.2f MiB; saved file %lld bytes\n",
              kRounds, before.residentMiB, withRecords.residentMiB, after.residentMiB, before.heapMiB, after.heapMiB,
              static_cast<long long>(QFileInfo(saved).size()));
  if (kMeasureMemory) {
    EXPECT_LT(after.heapMiB - before.heapMiB, 1.0);
    EXPECT_LT(after.residentMiB - before.residentMiB, 8.0);
  }

  // The file read back with Qt's own decoder: exactly the window's text, every record in order.
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QStringDecoder gbk("GBK");
  QString text = gbk.decode(file.readAll());
  ASSERT_FALSE(gbk.hasError());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_EQ(Digest(text), windowText) << "the saved file differs from the window";
  QSet<QString> known;
  for (const SoakCase& soakCase : Dialogs()) known.insert(QString::fromUtf8(soakCase.header));
  int headers = 0, outOfOrder = 0, separators29 = 0, separators25 = 0;
  for (const QStringView line : QStringView(text).split(u'\n')) {
    if (known.contains(line.toString())) {
      outOfOrder += line != QString::fromUtf8(entries[std::size_t(headers % count)].soakCase->header);
      ++headers;
    }
    separators29 += line == QString(29, u'=');
    separators25 += line == QString(25, u'=');
  }
  EXPECT_EQ(headers, kRounds);
  EXPECT_EQ(outOfOrder, 0) << "records out of order";
  EXPECT_EQ(separators29, kRounds - circles);
  EXPECT_EQ(separators25, circles);
}
