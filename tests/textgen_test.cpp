// The two text generators: the lines they write for the edge cases of their fields, the
// 32-bit rules, saving and record output, and large generations (progress, cancel, refusal).
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/MemoryBudget.h"
#include "core/text/TextCapacity.h"
#include "platform/Memo.h"
#include "platform/TextView.h"
#include "support/AppFixture.h"
#include "core/GenLines.h"
#include "textgen/MemoGeneration.h"
#include "textgen/UFrmAGenStr.h"
#include "textgen/UFrmGenStrs.h"
#include "support/Files.h"
#include "support/MemoryLimits.h"

using kvtest::ReadBytes;
using kvtest::WriteBytes;

using kvtest::AppTest;
using kvtest::WhenModal;

namespace {

// Lines as the memo holds them, each followed by a line break.
QString Lines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QLatin1Char('\n');
  return text;
}

QStringList Prefixed(const QString& header, std::initializer_list<qint64> numbers) {
  QStringList lines;
  for (qint64 n : numbers) lines << header + QString::number(n);
  return lines;
}

QStringList PushRange(int from, int to) {
  QStringList lines;
  for (int n = from; from <= to ? n <= to : n >= to; from <= to ? ++n : --n)
    lines << QStringLiteral("PUSH R%1").arg(n);
  return lines;
}

const QString kEq29(29, QLatin1Char('='));

// Clicks the cancel button of the generation's real progress dialog as soon as it exists, that
// is during the first turn of events after the first piece went in.
class CancelWhenProgress {
 public:
  explicit CancelWhenProgress(QWidget* form) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this, form] {
      auto* progress = form->findChild<QProgressDialog*>(QStringLiteral("GenProgress"));
      if (!progress) return;
      auto* cancel = progress->findChild<QPushButton*>();
      if (!cancel) return;
      timer_.stop();
      label = progress->labelText();
      cancel->click();
      clicked = true;
    });
    timer_.start();
  }
  bool clicked = false;
  QString label;

 private:
  QTimer timer_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The line sources on their own

TEST(TruncToInt32, TruncatesTowardZeroAndKeepsTheLow32Bits) {
  struct Case {
    double value;
    int expected;
  };
  const Case cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {0.9, 0},
      {-0.9, 0},
      {2147483647.9, 2147483647},
      {2147483648.0, -2147483647 - 1},
      {-2147483649.0, 2147483647},
      {4294967295.0, -1},
      {4294967296.0, 0},
      {4294967297.9, 1},
      {9223372036854774784.0, -1024},  // the largest double below 2^63
      {9223372036854775808.0, 0},      // 2^63: beyond the 64-bit range
      {-9223372036854775808.0, 0},
      {1e19, 0},
      {-1e300, 0},
      {std::numeric_limits<double>::infinity(), 0},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::TruncToInt32(c.value), c.expected) << c.value;
}

// The size the capacity check relies on is the size of the text the lines really make.
TEST(LineSources, CharsAndBreaksMatchTheLinesProduced) {
  struct Range {
    const char* header;
    int first;
    int last;
  };
  const Range ranges[] = {{"PUSH R", 0, 16},
                          {"", -1234, 5678},
                          {"a\nb", -10, 10},
                          {"x", 9, 100},
                          {"", 2147483600, 2147483647},
                          {"", -2147483647 - 1, -2147483600},
                          {"y", 5, 4}};
  for (const Range& r : ranges) {
    for (bool reversed : {false, true}) {
      kv::NumberSetLines lines(QString::fromUtf8(r.header), r.first, r.last, reversed);
      const qint64 chars = lines.Chars();
      const qint64 breaks = lines.InnerBreaks();
      QString text;
      for (qint64 i = 0; i < lines.Count(); ++i) lines.AppendNext(text);
      EXPECT_EQ(chars, text.size()) << r.header << r.first << r.last;
      EXPECT_EQ(breaks, text.count(QLatin1Char('\n'))) << r.header << r.first << r.last;
    }
  }
  // Every 32-bit number once, without a header: worked out independently.
  EXPECT_EQ(kv::NumberSetLines(QString(), -2147483647 - 1, 2147483647, false).Chars(), 42874934397);
  EXPECT_EQ(kv::NumberSetLines(QString(), -2147483647 - 1, 2147483647, false).Count(), 4294967296);

  kv::StringGroupLines::Params p;
  p.repeated = QStringLiteral("#define\rPORT");
  p.suffix = 2147483640;
  p.suffixInc = 3;
  p.tail = -5;
  p.tailInc = -1000000000;
  p.count = 20;
  kv::StringGroupLines group(p);
  const qint64 chars = group.Chars();
  QString text;
  for (qint64 i = 0; i < group.Count(); ++i) group.AppendNext(text);
  EXPECT_EQ(chars, text.size());
  EXPECT_EQ(group.InnerBreaks(), 20);
  EXPECT_EQ(text.count(QLatin1Char('\n')), 20);
}

// ---------------------------------------------------------------------------------------------
// The string set generator

class GenStrsTest : public AppTest {
 protected:
  void Generate(const QString& header, const QString& beg, const QString& end, bool reversed) {
    FrmGenStrs->EditHeader->setText(header);
    FrmGenStrs->EditBegNum->setText(beg);
    FrmGenStrs->EditEndNum->setText(end);
    FrmGenStrs->ChkRe->setChecked(reversed);
    FrmGenStrs->BtnGen->click();
  }
  static QString MemoText() { return kv::MemoText(FrmGenStrs->Memo); }
};

TEST_F(GenStrsTest, DefaultsAndControls) {
  EXPECT_EQ(FrmGenStrs->EditHeader->text(), "PUSH R");
  EXPECT_EQ(FrmGenStrs->EditBegNum->text(), "0");
  EXPECT_EQ(FrmGenStrs->EditEndNum->text(), "16");
  EXPECT_FALSE(FrmGenStrs->ChkRe->isChecked());
  EXPECT_EQ(FrmGenStrs->ChkRe->text(), QStringLiteral("逆序产生字符串集合"));
  EXPECT_EQ(FrmGenStrs->BtnGen->text(), QStringLiteral("产生字符串集"));
  EXPECT_EQ(FrmGenStrs->BtnSaveClose->text(), QStringLiteral("保存结果并退出"));
  EXPECT_EQ(FrmGenStrs->size(), QSize(587, 374));
  EXPECT_TRUE(MemoText().isEmpty());

  FrmGenStrs->BtnGen->click();
  EXPECT_EQ(MemoText(), Lines(PushRange(0, 16)));
  FrmGenStrs->BtnClear->click();
  EXPECT_TRUE(MemoText().isEmpty());
  FrmGenStrs->ChkRe->setChecked(true);
  FrmGenStrs->BtnGen->click();
  EXPECT_EQ(MemoText(), Lines(PushRange(16, 0)));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(GenStrsTest, LinesForStartEndAndOrder) {
  struct Case {
    const char* name;
    QString header;
    QString beg;
    QString end;
    QStringList up;  // the lines counting up; counting down gives them reversed
  };
  const QString h = QStringLiteral("PUSH R");
  const Case cases[] = {
      {"start = end", h, "5", "5", Prefixed(h, {5})},
      {"start > end", h, "6", "5", {}},
      {"negative", h, "-2", "1", Prefixed(h, {-2, -1, 0, 1})},
      {"truncated toward zero", h, "0.9", "3.7", Prefixed(h, {0, 1, 2, 3})},
      {"negative truncated toward zero", h, "-2.9", "-1.1", Prefixed(h, {-2, -1})},
      {"exponent and blanks", h, " 1E1 ", "1.2e1", Prefixed(h, {10, 11, 12})},
      {"empty header", QString(), "-1", "1", {"-1", "0", "1"}},
      {"header as typed",
       QStringLiteral(" 宋\t体 "),
       "7",
       "8",
       {QStringLiteral(" 宋\t体 7"), QStringLiteral(" 宋\t体 8")}},
      {"up to the largest 32-bit integer", h, "2147483645", "2147483647",
       Prefixed(h, {2147483645, 2147483646, 2147483647})},
      {"down to the smallest 32-bit integer", h, "-2147483648", "-2147483646",
       Prefixed(h, {-2147483648LL, -2147483647, -2147483646})},
      {"low 32 bits of the truncation", h, "4294967295", "4294967297.5", Prefixed(h, {-1, 0, 1})},
      {"2^31 wraps to the smallest", h, "2147483648", "-2147483647",
       Prefixed(h, {-2147483648LL, -2147483647})},
      {"beyond 64 bits gives 0", h, "1E19", "1", Prefixed(h, {0, 1})},
      {"beyond 64 bits at the end", h, "-1", "-1E300", Prefixed(h, {-1, 0})},
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      FrmGenStrs->BtnClear->click();
      Generate(c.header, c.beg, c.end, reversed);
      QStringList expected = c.up;
      if (reversed) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(MemoText(), Lines(expected)) << c.name << (reversed ? " (reversed)" : "");
    }
  }
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join('|').toStdString();
}

// Each generation appends below what the memo holds, by the memo's line rule.
TEST_F(GenStrsTest, GenerationsAppend) {
  Generate("A", "1", "2", false);
  Generate("B", "3", "3", true);
  EXPECT_EQ(MemoText(), "A1\nA2\nB3\n");
  Generate("C", "9", "8", false);  // no line, nothing else either
  EXPECT_EQ(MemoText(), "A1\nA2\nB3\n");

  // After typed text without a final line break, each line starts a new line.
  FrmGenStrs->Memo->setPlainText("typed");
  Generate("D", "1", "2", false);
  EXPECT_EQ(MemoText(), "typed\nD1\nD2");
  Generate("E", "0", "0", false);
  EXPECT_EQ(MemoText(), "typed\nD1\nD2\nE0");
}

TEST_F(GenStrsTest, BadNumbersWriteNothing) {
  struct Case {
    QString beg;
    QString end;
    QString box;
  };
  const Case cases[] = {
      {"abc", "1", "'abc' is not a valid floating point value."},
      {"1", "", "'' is not a valid floating point value."},
      {"x", "y", "'x' is not a valid floating point value."},
      {"2,5", "3", "'2,5' is not a valid floating point value."},
      {"1E400", "3", "Floating point overflow."},
  };
  FrmGenStrs->Memo->setPlainText("before\n");
  for (const Case& c : cases) {
    ui.boxes.clear();
    Generate("H", c.beg, c.end, false);
    ASSERT_EQ(ui.boxes.size(), 1u) << c.beg.toStdString();
    EXPECT_EQ(ui.boxes[0].text, c.box);
    EXPECT_EQ(ui.boxes[0].caption, "Kelvora");
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error);
    EXPECT_EQ(MemoText(), "before\n") << c.beg.toStdString();
  }
}

TEST_F(GenStrsTest, SavesTheMemoAsCodePage936) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString empty = dir.filePath("empty.txt");
  const QString full = dir.filePath("full");

  ui.saveAnswers = {empty};
  FrmGenStrs->BtnSave->click();
  ASSERT_TRUE(QFile::exists(empty));
  EXPECT_EQ(ReadBytes(empty), QByteArray());
  ASSERT_EQ(ui.saveRequests.size(), 1u);
  EXPECT_EQ(ui.saveRequests[0].defaultExt, "txt");
  EXPECT_EQ(ui.saveRequests[0].filter, QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"));
  EXPECT_TRUE(ui.saveRequests[0].initialPath.isEmpty());
  EXPECT_TRUE(ui.saveRequests[0].title.isEmpty());

  Generate(QStringLiteral("压栈 R"), "0", "2", false);
  ui.saveAnswers = {full};  // typed without an extension
  FrmGenStrs->BtnSave->click();
  EXPECT_EQ(ReadBytes(full + ".txt"),
            QByteArray("\xd1\xb9\xd5\xbb R0\r\n\xd1\xb9\xd5\xbb R1\r\n\xd1\xb9\xd5\xbb R2\r\n"));

  // Cancelling writes nothing and leaves the last name offered.
  QFile::remove(full + ".txt");
  ui.saveAnswers = {std::nullopt};
  FrmGenStrs->BtnSave->click();
  EXPECT_FALSE(QFile::exists(full + ".txt"));
  EXPECT_EQ(ui.saveRequests.back().initialPath, full + ".txt");  // the name chosen last
  ui.saveAnswers = {std::nullopt};
  FrmGenStrs->BtnSave->click();
  EXPECT_EQ(ui.saveRequests.back().initialPath, full + ".txt");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(MemoText(),
            Lines({QStringLiteral("压栈 R0"), QStringLiteral("压栈 R1"), QStringLiteral("压栈 R2")}));
}

TEST_F(GenStrsTest, SaveFailuresKeepTheMemoAndTheDialog) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Generate(QStringLiteral("€ ¥"), "1", "1", false);  // ¥ has no code in 936

  const QString lossy = dir.filePath("lossy.txt");
  ui.saveAnswers = {lossy};
  ui.answers = {kv::MsgResult::No};
  FrmGenStrs->BtnSave->click();
  ASSERT_EQ(ui.boxes.size(), 1u) << ui.texts().join('|').toStdString();
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
  EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::YesNo);
  EXPECT_FALSE(QFile::exists(lossy));

  ui.boxes.clear();
  ui.saveAnswers = {lossy};
  ui.answers = {kv::MsgResult::Yes};
  FrmGenStrs->BtnSave->click();
  EXPECT_EQ(ReadBytes(lossy), QByteArray("\x80 ?1\r\n"));

  ui.boxes.clear();
  const QString nowhere = dir.filePath("missing/x.txt");
  ui.saveAnswers = {nowhere};
  FrmGenStrs->BtnSave->click();
  ASSERT_EQ(ui.boxes.size(), 1u);  // the error, found before the text is asked about
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Cannot create file %1.").arg(nowhere));
  EXPECT_EQ(ui.boxes[0].caption, "Kelvora");
  EXPECT_EQ(MemoText(), QStringLiteral("€ ¥1\n"));
}

TEST_F(GenStrsTest, RecordOutputAndClosing) {
  WhenModal([&](QWidget*) {
    FrmGenStrs->BtnGen->click();
    FrmGenStrs->BtnSaveClose->click();
    EXPECT_FALSE(FrmGenStrs->isVisible());
  });
  FrmMain->MnuGenStrsClick();
  EXPECT_EQ(RecordText(), QStringLiteral("*****产生指定的字符串集合*****\n") + Lines(PushRange(0, 16)) +
                              "\n" + kEq29 + "\n");
  EXPECT_EQ(MemoText(), Lines(PushRange(0, 16)));  // the memo stays for the next opening

  // Esc presses nothing here; the close button closes.
  bool openAfterEsc = false;
  WhenModal([&](QWidget* modal) {
    QTest::keyClick(modal, Qt::Key_Escape);
    openAfterEsc = modal->isVisible();
    FrmGenStrs->BtnClose->click();
    EXPECT_FALSE(modal->isVisible());
  });
  FrmMain->MnuGenStrsClick();
  EXPECT_TRUE(openAfterEsc);

  // Without a record window: nothing happens, silently, and the dialog stays open.
  kvtest::CloseAllRecordWindows();
  ASSERT_EQ(FrmMain->FindRecordWindow(), nullptr);
  bool stayedOpen = false;
  WhenModal([&](QWidget* modal) {
    FrmGenStrs->BtnSaveClose->click();
    stayedOpen = modal->isVisible();
  });
  FrmMain->MnuGenStrsClick();
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(ui.boxes.empty());
}

// A memo of more than a million characters goes into the record window as its chunks: the
// same text as a small one, and an edit of either leaves the other as it was.
TEST_F(GenStrsTest, ALargeMemoIsRecordedWhole) {
  Generate("PUSH R", "0", "199999", false);
  const QString memo = MemoText();
  ASSERT_GT(memo.size(), 1 << 20);
  FrmGenStrs->BtnSaveClose->click();
  const QString recorded = QStringLiteral("*****产生指定的字符串集合*****\n") + memo + "\n" + kEq29 + "\n";
  ASSERT_EQ(RecordText(), recorded);
  kv::TextView* record = FrmMain->FindRecordWindow()->Memo;
  record->setCaret({100000, 2});  // the memo's line 99999, after the header
  QTest::keyClicks(record, "ab");
  EXPECT_EQ(record->store().line(100000), "PUabSH R99999");
  FrmGenStrs->Memo->setCaret({5, 0});
  QTest::keyClicks(FrmGenStrs->Memo, "cd");
  EXPECT_EQ(FrmGenStrs->Memo->store().line(5), "cdPUSH R5");
  EXPECT_EQ(MemoText(), QString(memo).replace("\nPUSH R5\n", "\ncdPUSH R5\n"));
  EXPECT_EQ(RecordText(), QString(recorded).replace("\nPUSH R99999\n", "\nPUabSH R99999\n"));
  EXPECT_TRUE(ui.boxes.empty());
}

// ---------------------------------------------------------------------------------------------
// The advanced string group generator

class GenStrTest : public AppTest {
 protected:
  struct Fields {
    QString rep = QStringLiteral("#define PORT");
    QString str = "0";
    QString strInc = "1";
    QString end = "0";
    QString endInc = "1";
    QString count = "10";
  };
  void Generate(const Fields& f) {
    FrmGenStr->EditRep->setText(f.rep);
    FrmGenStr->EditStr->setText(f.str);
    FrmGenStr->EditStrInc->setText(f.strInc);
    FrmGenStr->EditEnd->setText(f.end);
    FrmGenStr->EditEndInc->setText(f.endInc);
    FrmGenStr->EditCount->setText(f.count);
    FrmGenStr->BtnGen->click();
  }
  static QString MemoText() { return kv::MemoText(FrmGenStr->Memo); }
  // Lines "<rep><suffix>\t<tail>".
  static QStringList Pairs(const QString& rep, std::initializer_list<std::pair<qint64, qint64>> pairs) {
    QStringList lines;
    for (const auto& [s, t] : pairs) lines << QStringLiteral("%1%2\t%3").arg(rep).arg(s).arg(t);
    return lines;
  }
};

TEST_F(GenStrTest, DefaultsAndControls) {
  const Fields defaults;
  EXPECT_EQ(FrmGenStr->EditRep->text(), defaults.rep);
  EXPECT_EQ(FrmGenStr->EditStr->text(), defaults.str);
  EXPECT_EQ(FrmGenStr->EditStrInc->text(), defaults.strInc);
  EXPECT_EQ(FrmGenStr->EditEnd->text(), defaults.end);
  EXPECT_EQ(FrmGenStr->EditEndInc->text(), defaults.endInc);
  EXPECT_EQ(FrmGenStr->EditCount->text(), defaults.count);
  for (QCheckBox* check : {FrmGenStr->ChkStrInc, FrmGenStr->ChkEndInc, FrmGenStr->ChkAutoClear})
    EXPECT_TRUE(check->isChecked()) << check->objectName().toStdString();
  EXPECT_EQ(FrmGenStr->BtnGen->text(), QStringLiteral("产生>>"));
  EXPECT_EQ(FrmGenStr->size(), QSize(689, 367));

  FrmGenStr->BtnGen->click();
  const QString ten = Lines(Pairs(
      "#define PORT", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}));
  EXPECT_EQ(MemoText(), ten + "\n");
  FrmGenStr->BtnGen->click();  // cleared first: still one block
  EXPECT_EQ(MemoText(), ten + "\n");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(GenStrTest, LinesForFieldsAndCheckBoxes) {
  struct Case {
    const char* name;
    Fields fields;
    bool growSuffix;
    bool growTail;
    QString memo;
  };
  const QString p = QStringLiteral("#define PORT");
  auto fields = [](QString str, QString strInc, QString end, QString endInc, QString count) {
    Fields f;
    f.str = std::move(str);
    f.strInc = std::move(strInc);
    f.end = std::move(end);
    f.endInc = std::move(endInc);
    f.count = std::move(count);
    return f;
  };
  Fields bare;
  bare.rep.clear();
  bare.count = "2";
  const Case cases[] = {
      {"suffix not growing", Fields{}, false, true,
       Lines(Pairs(p, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}})) +
           "\n"},
      {"tail not growing", Fields{}, true, false,
       Lines(Pairs(p, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}})) +
           "\n"},
      {"neither growing", fields("3", "1", "4", "1", "2"), false, false,
       Lines(Pairs(p, {{3, 4}, {3, 4}})) + "\n"},
      {"8/4/100/-10/3", fields("8", "4", "100", "-10", "3"), true, true,
       Lines(Pairs(p, {{8, 100}, {12, 90}, {16, 80}})) + "\n"},
      {"count 0", fields("0", "1", "0", "1", "0"), true, true, "\n"},
      {"count negative", fields("0", "1", "0", "1", "-3"), true, true, "\n"},
      {"suffix wraps at 2147483647", fields("2147483646", "1", "0", "1", "3"), true, true,
       Lines(Pairs(p, {{2147483646, 0}, {2147483647, 1}, {-2147483648LL, 2}})) + "\n"},
      {"tail wraps below the smallest", fields("0", "0", "-2147483647", "-1", "3"), true, true,
       Lines(Pairs(p, {{0, -2147483647}, {0, -2147483648LL}, {0, 2147483647}})) + "\n"},
      {"large increments wrap", fields("2000000000", "2000000000", "-2000000000", "-2000000000", "3"), true,
       true,
       Lines(Pairs(p, {{2000000000, -2000000000}, {-294967296, 294967296}, {1705032704, -1705032704}})) +
           "\n"},
      {"empty repeated text", bare, true, true, "0\t0\n1\t1\n\n"},
  };
  for (const Case& c : cases) {
    FrmGenStr->ChkStrInc->setChecked(c.growSuffix);
    FrmGenStr->ChkEndInc->setChecked(c.growTail);
    Generate(c.fields);
    EXPECT_EQ(MemoText(), c.memo) << c.name;
  }
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join('|').toStdString();
}

TEST_F(GenStrTest, WithoutAutoClearEachBlockFollowsTheLast) {
  FrmGenStr->ChkAutoClear->setChecked(false);
  Fields f;
  f.count = "2";
  Generate(f);
  f.str = "5";
  Generate(f);
  EXPECT_EQ(MemoText(), "#define PORT0\t0\n#define PORT1\t1\n\n#define PORT5\t0\n#define PORT6\t1\n\n");
  f.count = "0";
  Generate(f);
  EXPECT_EQ(MemoText(), "#define PORT0\t0\n#define PORT1\t1\n\n#define PORT5\t0\n#define PORT6\t1\n\n\n");

  // After typed text without a final line break the block starts on a new line and no
  // empty line follows it.
  FrmGenStr->Memo->setPlainText("typed");
  f.count = "1";
  Generate(f);
  EXPECT_EQ(MemoText(), "typed\n#define PORT5\t0\n");
}

TEST_F(GenStrTest, BadIntegersLeaveTheMemoAsItWas) {
  struct Case {
    const char* name;
    Fields fields;
    QString box;
  };
  auto with = [](QString Fields::*field, QString text) {
    Fields f;
    f.*field = std::move(text);
    return f;
  };
  Fields two = with(&Fields::str, "x");
  two.count = "y";  // the suffix start is converted first
  const Case cases[] = {
      {"count 2.5", with(&Fields::count, "2.5"), "'2.5' is not a valid integer value."},
      {"count abc", with(&Fields::count, "abc"), "'abc' is not a valid integer value."},
      {"count empty", with(&Fields::count, ""), "'' is not a valid integer value."},
      {"tail increment out of range", with(&Fields::endInc, "2147483648"),
       "'2147483648' is not a valid integer value."},
      {"first failing field", two, "'x' is not a valid integer value."},
  };
  for (bool autoClear : {true, false}) {
    FrmGenStr->ChkAutoClear->setChecked(autoClear);
    FrmGenStr->Memo->setPlainText("kept\n");
    for (const Case& c : cases) {
      ui.boxes.clear();
      Generate(c.fields);
      ASSERT_EQ(ui.boxes.size(), 1u) << c.name;
      EXPECT_EQ(ui.boxes[0].text, c.box) << c.name;
      EXPECT_EQ(ui.boxes[0].caption, "Kelvora");
      EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error);
      EXPECT_EQ(MemoText(), "kept\n") << c.name << " autoClear " << autoClear;
    }
  }
}

TEST_F(GenStrTest, RecordOutputEscAndClose) {
  WhenModal([&](QWidget*) {
    Fields f;
    f.count = "2";
    Generate(f);
    FrmGenStr->BtnSave->click();  // records; does not generate
    EXPECT_FALSE(FrmGenStr->isVisible());
  });
  FrmMain->MnuStrClick();
  // The memo's own empty line, then the one that follows every memo item.
  EXPECT_EQ(RecordText(),
            QStringLiteral("*****高级字符串自动产生结果*****\n#define PORT0\t0\n#define PORT1\t1\n\n\n") +
                kEq29 + "\n");
  EXPECT_EQ(MemoText(), "#define PORT0\t0\n#define PORT1\t1\n\n");

  bool closedByEsc = false;
  WhenModal([&](QWidget* modal) {
    QTest::keyClick(modal, Qt::Key_Escape);
    closedByEsc = !modal->isVisible();
  });
  FrmMain->MnuStrClick();
  EXPECT_TRUE(closedByEsc);

  bool closedByButton = false;
  WhenModal([&](QWidget* modal) {
    FrmGenStr->BtnClose->click();
    closedByButton = !modal->isVisible();
  });
  FrmMain->MnuStrClick();
  EXPECT_TRUE(closedByButton);
  EXPECT_TRUE(ui.boxes.empty());
}

// ---------------------------------------------------------------------------------------------
// Large generations

TEST_F(GenStrsTest, LargeRangeCompletesInPieces) {
  FrmGenStrs->Memo->setPlainText("old");
  Generate("L", "-50000", "99999", false);
  QString expected = "old";
  for (int n = -50000; n <= 99999; ++n) expected += QStringLiteral("\nL%1").arg(n);
  EXPECT_EQ(MemoText(), expected);
  EXPECT_EQ(FrmGenStrs->Memo->caret(), FrmGenStrs->Memo->store().end());
  ASSERT_EQ(ui.progresses.size(), 1u);
  const kvtest::ProgressSeen& progress = *ui.progresses[0];
  EXPECT_FALSE(progress.open);  // gone when done
  EXPECT_EQ(progress.maximum, 150000);
  ASSERT_GE(progress.values.size(), 4u);  // one value a piece, from 0 on
  EXPECT_EQ(progress.values[0], 0);
  EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
  EXPECT_LT(progress.values.back(), 150000);
  EXPECT_TRUE(ui.boxes.empty());
}

// A range that ends at a 32-bit limit ends after that number, in pieces as well.
TEST_F(GenStrsTest, LargeRangesEndAtThe32BitLimits) {
  Generate("", "2147400000", "2147483647", false);
  QStringList lines = MemoText().split(u'\n');
  ASSERT_EQ(lines.size(), 83648 + 1);
  EXPECT_EQ(lines[0], "2147400000");
  EXPECT_EQ(lines[83647], "2147483647");
  FrmGenStrs->BtnClear->click();
  Generate("", "-2147483648", "-2147400001", true);
  lines = MemoText().split(u'\n');
  ASSERT_EQ(lines.size(), 83648 + 1);
  EXPECT_EQ(lines[0], "-2147400001");
  EXPECT_EQ(lines[83647], "-2147483648");
}

// A large generation on screen: the old text keeps its line, the scroll bar counts every line,
// scrolling shows the lines where they belong, and copying gives exactly the text.
TEST_F(GenStrsTest, LargeGenerationOnScreen) {
  FrmGenStrs->show();
  FrmGenStrs->Memo->setPlainText("old");
  kv::TextView* memo = FrmGenStrs->Memo;
  // Behind the progress dialog the memo shows the text as it grows, from its old first line on.
  std::vector<qsizetype> shownLines;
  ui.onProgress = [&](kvtest::ProgressSeen&) {
    shownLines.push_back(memo->store().lineCount());
    EXPECT_EQ(memo->store().line(0), "old");
    EXPECT_EQ(memo->displayedLines().value(0), "old");
  };
  Generate("L", "1", "100000", false);
  ui.onProgress = nullptr;
  ASSERT_GE(shownLines.size(), 3u);
  EXPECT_TRUE(std::is_sorted(shownLines.begin(), shownLines.end()));
  EXPECT_GT(shownLines[1], 30000);
  EXPECT_LT(shownLines.back(), 100001);
  EXPECT_EQ(memo->store().line(0), "old");
  EXPECT_EQ(kv::CountMemoLineBreaks(memo), 100000);
  EXPECT_GT(memo->verticalScrollBar()->maximum(), 100000 - 100);
  memo->verticalScrollBar()->setValue(50000);
  const QString top = memo->store().line(memo->cursorAtPoint(QPoint(4, 4)).line);
  EXPECT_TRUE(top == "L49999" || top == "L50000" || top == "L50001") << top.toStdString();
  const QString saved = MemoText();
  EXPECT_TRUE(saved.startsWith("old\nL1\nL2\n"));
  EXPECT_TRUE(saved.endsWith("\nL100000"));
  memo->selectAll();
  memo->copy();
  EXPECT_TRUE(QGuiApplication::clipboard()->text() == saved);
  Generate("M", "1", "2", false);
  EXPECT_EQ(MemoText(), saved + "\nM1\nM2");
  FrmGenStrs->hide();
}

TEST_F(GenStrsTest, CancelledGenerationLeavesTheMemoAsItWas) {
  ui.cancelAtStep = 2;  // after the first piece
  for (const QString& before : {QString(), QStringLiteral("typed"), QStringLiteral("line 1\nline 2\n")}) {
    ui.progresses.clear();
    FrmGenStrs->Memo->setPlainText(before);
    Generate("PUSH R", "0", "999999", false);
    ASSERT_EQ(ui.progresses.size(), 1u);
    const kvtest::ProgressSeen& progress = *ui.progresses[0];
    EXPECT_EQ(progress.request.owner, FrmGenStrs);
    EXPECT_EQ(progress.request.caption, FrmGenStrs->windowTitle());
    EXPECT_EQ(progress.request.label, QStringLiteral("正在产生字符串……"));
    EXPECT_EQ(progress.request.cancelText, QStringLiteral("取消"));
    EXPECT_EQ(progress.request.objectName, QStringLiteral("GenProgress"));
    EXPECT_EQ(progress.request.minimumDurationMs, 300);
    EXPECT_FALSE(progress.request.resetAtMaximum);
    EXPECT_EQ(progress.values, (std::vector<int>{0, kv::MemoGenerator::kPieceLines}));
    EXPECT_FALSE(progress.open);
    EXPECT_EQ(MemoText(), before);
  }
  ui.cancelAtStep = 0;
  // The memo works on as before.
  Generate("X", "1", "2", false);
  EXPECT_EQ(MemoText(), "line 1\nline 2\nX1\nX2\n");
  EXPECT_TRUE(ui.boxes.empty());
}

// The real dialog: modal, its cancel button works while the generation runs.
TEST_F(GenStrsTest, CancelInTheRealProgressDialog) {
  ui.realProgress = true;
  FrmGenStrs->Memo->setPlainText("typed");
  CancelWhenProgress cancel(FrmGenStrs);
  Generate("PUSH R", "0", "999999", false);
  EXPECT_TRUE(cancel.clicked);
  EXPECT_EQ(cancel.label, QStringLiteral("正在产生字符串……"));
  EXPECT_EQ(MemoText(), "typed");
  EXPECT_EQ(FrmGenStrs->findChild<QProgressDialog*>(), nullptr);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(GenStrTest, CancelledBlockLeavesTheMemoAsItWas) {
  QString old;
  for (int i = 0; i < 60000; ++i) old += QStringLiteral("old line %1\n").arg(i);
  old += QStringLiteral("typed\x2028soft break");
  Fields f;
  f.rep = "P";
  f.count = "100000";
  kv::TextView* memo = FrmGenStr->Memo;
  FrmGenStr->show();
  for (bool autoClear : {true, false}) {
    FrmGenStr->ChkAutoClear->setChecked(autoClear);
    memo->setPlainText(old);
    memo->setCaret(memo->store().end());
    memo->insertText("!");  // an edit to undo
    const QString before = MemoText();
    memo->setCaret(memo->store().cursorAt(12));
    memo->setCaret(memo->store().cursorAt(20), true);
    memo->verticalScrollBar()->setValue(3000);
    const int scrolled = memo->verticalScrollBar()->value();
    ui.progresses.clear();
    ui.cancelAtStep = 2;
    Generate(f);
    ASSERT_EQ(ui.progresses.size(), 1u) << autoClear;
    EXPECT_EQ(ui.progresses[0]->request.label, QStringLiteral("正在产生字符串……"));
    EXPECT_FALSE(ui.progresses[0]->open);
    EXPECT_EQ(MemoText(), before) << autoClear;
    EXPECT_EQ(memo->store().positionOf(memo->anchor()), 12) << autoClear;
    EXPECT_EQ(memo->store().positionOf(memo->caret()), 20) << autoClear;
    EXPECT_EQ(memo->verticalScrollBar()->value(), scrolled) << autoClear;
    // The emptied memo's own text comes back whole, its undo history too.
    if (autoClear) {
      EXPECT_TRUE(memo->store().canUndo());
    }
  }
  FrmGenStr->hide();
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(GenStrTest, LargeBlockCompletes) {
  FrmGenStr->Memo->setPlainText("old\n");
  Fields f;
  f.rep = "P";
  f.count = "100000";
  f.endInc = "-3";
  QString expected;
  for (int i = 0; i < 100000; ++i) expected += QStringLiteral("P%1\t%2\n").arg(i).arg(-3 * i);
  Generate(f);
  EXPECT_EQ(MemoText(), expected + "\n");
  EXPECT_EQ(FrmGenStr->Memo->caret(), FrmGenStr->Memo->store().end());
  FrmGenStr->ChkAutoClear->setChecked(false);
  Generate(f);
  EXPECT_EQ(MemoText(), expected + "\n" + expected + "\n");
  EXPECT_TRUE(ui.boxes.empty());
}

// ---------------------------------------------------------------------------------------------
// Under an address-space limit, in a child process (the limit must not reach the other tests)

#define CHILD_EXPECT(condition, code)                                                   \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "line %d: %s\n", __LINE__, #condition);                      \
      return code;                                                                      \
    }                                                                                   \
  } while (false)

using kvtest::UnderAddressLimit;

constexpr qint64 kMiB = qint64(1) << 20;

// The limit a refusal names: the figure after "最多只能容纳", or -1.
qint64 NamedLimit(const QString& box) {
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("最多只能容纳(\\d+)")).match(box);
  return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

const QString kTooMany = QStringLiteral(
    "要产生的字符串太多，结果区容纳不下！产生后结果区将有%1行，而结果区最多只能容纳%2行。请减少产生的个数%3。");
const QString kTooLong = QStringLiteral(
    "要产生的字符串太长，结果区容纳不下！产生后结果区将有%1个字符，而结果区最多只能容纳%2个字符。"
    "请减少产生的个数或者缩短字符串%3。");
const QString kOrClear = QStringLiteral("，或者先清空结果区");

// Beyond the memory the process can get (2 GiB of address space, in a child): a clear box
// naming the size and the limit, and nothing written. Lines cost their starts and their share
// of a chunk (5 bytes) before any character, so 2^31 lines are too many whatever their text.
TEST_F(GenStrsTest, GenerationBeyondMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory without regard to address-space limits";
#endif
  const int code = UnderAddressLimit(2048 * kMiB, [this]() -> int {
    struct Case {
      QString header;
      QString beg;
      QString end;
      const QString& form;
      qint64 size;  // the memo's lines or characters after the generation
    };
    const QString longHeader(30000, QLatin1Char('h'));
    const Case cases[] = {
        {"R", "0", "2147483647", kTooMany, 2147483649},
        {"R", "-2147483648", "2147483647", kTooMany, 4294967297},
        // "held\n", then 10^7 lines of 30000 characters, their digits and breaks.
        {longHeader, "0", "9999999", kTooLong, 5 + 300000000000 + 68888890 + 10000000},
    };
    FrmGenStrs->Memo->setPlainText("held\n");
    int failed = 0;
    for (const Case& c : cases) {
      ++failed;
      ui.boxes.clear();
      Generate(c.header, c.beg, c.end, false);
      CHILD_EXPECT(ui.boxes.size() == 1, failed);
      const qint64 limit = NamedLimit(ui.boxes[0].text);
      CHILD_EXPECT(limit > 1 && limit < c.size, 10 + failed);
      CHILD_EXPECT(ui.boxes[0].text == c.form.arg(c.size).arg(limit).arg(kOrClear), 20 + failed);
      CHILD_EXPECT(ui.boxes[0].caption == QStringLiteral("系统提示") && ui.boxes[0].icon == kv::MsgIcon::Warning,
                   30 + failed);
      CHILD_EXPECT(MemoText() == "held\n", 40 + failed);
    }
    CHILD_EXPECT(ui.progresses.empty(), 50);
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(GenStrTest, CountBeyondMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory without regard to address-space limits";
#endif
  const int code = UnderAddressLimit(2048 * kMiB, [this]() -> int {
    FrmGenStr->Memo->setPlainText("held\n");
    Fields f;
    f.count = "2147483647";
    Generate(f);
    CHILD_EXPECT(ui.boxes.size() == 1, 1);
    // Cleared first, so the old text does not count and clearing is no way out.
    const qint64 limit = NamedLimit(ui.boxes[0].text);
    CHILD_EXPECT(limit > 0, 2);
    CHILD_EXPECT(ui.boxes[0].text == kTooMany.arg(2147483648).arg(limit).arg(QString()), 3);
    CHILD_EXPECT(ui.boxes[0].caption == QStringLiteral("系统提示"), 4);
    CHILD_EXPECT(MemoText() == "held\n", 5);
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// The limit follows the memory the process can really get, counts what the memo holds, and what it
// promises is there: a generation close to it completes.
TEST_F(GenStrsTest, UnderAnAddressLimitTheLimitIsTheMemoryLeft) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory without regard to address-space limits";
#endif
  const int code = UnderAddressLimit(400 * kMiB, [this]() -> int {
    FrmGenStrs->Memo->setPlainText("held\n");
    Generate("R", "0", "99999999", false);  // 6.4 GB at the least
    CHILD_EXPECT(ui.boxes.size() == 1, 1);
    const qint64 limit = NamedLimit(ui.boxes[0].text);
    CHILD_EXPECT(ui.boxes[0].text == kTooMany.arg(100000001).arg(limit).arg(kOrClear), 2);
    // The room less the margins kept for the program and for saving, a line at its cost: its
    // start and its share of a chunk.
    const qint64 perLine = kv::kStoreBytesPerLine + kv::kStoreBytesPerChunk / kv::kStoreLinesPerChunk;
    const qint64 room = kv::AllocatableBytes();
    CHILD_EXPECT(limit > 1 + (room - 100 * kMiB) / perLine, 3);
    CHILD_EXPECT(limit <= 1 + room / perLine, 4);
    CHILD_EXPECT(MemoText() == "held\n" && ui.progresses.empty(), 5);

    // Lines of "R" and up to eight digits, a byte each; most of what the limit allows.
    const qint64 lines = (limit - 1) * perLine / (perLine + 9) * 85 / 100;
    ui.boxes.clear();
    Generate("R", "1", QString::number(lines), false);
    if (!ui.boxes.empty()) std::fprintf(stderr, "box: %s\n", qPrintable(ui.boxes[0].text));
    CHILD_EXPECT(ui.boxes.empty(), 6);
    CHILD_EXPECT(kv::CountMemoLineBreaks(FrmGenStrs->Memo) == 1 + lines, 7);
    CHILD_EXPECT(FrmGenStrs->Memo->store().line(qsizetype(lines)) == QStringLiteral("R%1").arg(lines), 8);
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// The same in a control group of 300 MiB (v1 or v2) where the machine lets the test make one:
// the kernel would kill the process for what does not fit, so the model must see the group's
// limit and leave room, and what it grants completes.
TEST_F(GenStrsTest, UnderAControlGroupLimitWhatIsGrantedFits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory counts against the group";
#endif
  const std::optional<int> code = kvtest::UnderControlGroup(300 * kMiB, [this]() -> int {
    FrmGenStrs->Memo->setPlainText("held\n");
    Generate("R", "0", "99999999", false);  // 500 MB for the lines' starts alone
    CHILD_EXPECT(ui.boxes.size() == 1, 1);
    const qint64 limit = NamedLimit(ui.boxes[0].text);
    CHILD_EXPECT(ui.boxes[0].text == kTooMany.arg(100000001).arg(limit).arg(kOrClear), 2);
    const qint64 perLine = kv::kStoreBytesPerLine + kv::kStoreBytesPerChunk / kv::kStoreLinesPerChunk;
    CHILD_EXPECT(limit < 300 * kMiB / perLine, 3);
    const qint64 lines = (limit - 1) * perLine / (perLine + 9) * 85 / 100;
    ui.boxes.clear();
    Generate("R", "1", QString::number(lines), false);
    CHILD_EXPECT(ui.boxes.empty(), 4);
    CHILD_EXPECT(kv::CountMemoLineBreaks(FrmGenStrs->Memo) == 1 + lines, 5);
    return 0;
  });
  if (!code) GTEST_SKIP() << "cannot make a control group with a memory limit here";
  EXPECT_EQ(*code, 0) << "a child killed by the kernel ends with 100 and more";
}

// Allocation fails half-way although the check let the generation start (something else took
// the memory meanwhile): the memo is left as a cancel leaves it and the error box says why.
TEST_F(GenStrsTest, RunningOutOfMemoryLeavesTheMemoAsACancelWould) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory without regard to address-space limits";
#endif
  const int code = UnderAddressLimit(400 * kMiB, [this]() -> int {
    // At the second piece, all the address space left is taken, in mappings of its own, and then
    // what the heap still has free but a little for the toolkit's small allocations (an event
    // loop turn is no place to run out of memory); giving both back afterwards leaves the
    // process as it was. The next piece needs large blocks and fails.
    std::vector<std::pair<void*, size_t>> mapped;
    std::vector<std::pair<void*, size_t>> heap;
    mapped.reserve(1 << 16);
    heap.reserve(size_t(1) << 22);
    bool exhausted = false;  // the heap gave no more, rather than the list ran full
    ui.onProgress = [&](kvtest::ProgressSeen& progress) {
      if (progress.values.size() != 2 || !mapped.empty()) return;
      for (const size_t size : {size_t(1) << 20, size_t(1) << 16, size_t(4096)}) {
        for (;;) {
          void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
          if (block == MAP_FAILED) break;
          mapped.emplace_back(block, size);
        }
      }
      for (const size_t size : {size_t(4096), size_t(256), size_t(32)})
        while (heap.size() < heap.capacity())
          if (void* block = std::malloc(size)) heap.emplace_back(block, size);
          else {
            exhausted = true;
            break;
          }
      for (size_t slack = 0; slack < (size_t(512) << 10) && !heap.empty(); heap.pop_back()) {
        std::free(heap.back().first);
        slack += heap.back().second;
      }
    };
    auto release = [&] {
      for (const auto& [block, size] : mapped) ::munmap(block, size);
      for (const auto& [block, size] : heap) std::free(block);
      mapped.clear();
      heap.clear();
    };
    struct Case {
      bool autoClear;  // the advanced generator (one block), else the string set generator
      const char* before;
    };
    for (const Case c : {Case{false, "held\n"}, Case{false, "typed"}, Case{true, "kept\n"}}) {
      ui.boxes.clear();
      ui.progresses.clear();
      kv::TextView* memo = c.autoClear ? FrmGenStr->Memo : FrmGenStrs->Memo;
      memo->setPlainText(QString::fromUtf8(c.before));
      QApplication::processEvents();  // nothing left pending for the turns between the pieces
      if (c.autoClear) {
        FrmGenStr->ChkAutoClear->setChecked(true);
        FrmGenStr->EditRep->setText("P");
        FrmGenStr->EditCount->setText("1000000");
        FrmGenStr->BtnGen->click();
      } else {
        Generate("R", "0", "999999", false);
      }
      CHILD_EXPECT(!mapped.empty() && exhausted, 10);
      release();
      exhausted = false;
      CHILD_EXPECT(ui.boxes.size() == 1, 11);
      CHILD_EXPECT(ui.boxes[0].text == "Out of memory.", 12);
      CHILD_EXPECT(ui.boxes[0].caption == "Kelvora" && ui.boxes[0].icon == kv::MsgIcon::Error, 13);
      CHILD_EXPECT(kv::MemoText(memo) == QString::fromUtf8(c.before), 14);
      CHILD_EXPECT(ui.progresses.size() == 1 && !ui.progresses[0]->open, 15);
    }
    // The memo works on.
    ui.onProgress = nullptr;
    ui.boxes.clear();
    Generate("X", "1", "2", false);
    CHILD_EXPECT(MemoText() == "typed\nX1\nX2" && ui.boxes.empty(), 16);
    return 0;
  });
  EXPECT_EQ(code, 0);
}
