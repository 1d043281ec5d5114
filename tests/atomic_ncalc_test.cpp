// Neutron collision and chain reaction: the default table digit for digit, the level count
// (fractions, zero, negative, overflow, the upper bound, cancelling a long run), the
// conversion order interleaved with the output, arithmetic faults and the record.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "calc/atomic/UFrmNCalc.h"
#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// Drawn at indexes 1, 8 and 13 of the head. The tests compare whole lines, so the length of 38
// counts.
const QString kPlus(38, QLatin1Char('+'));
// The two verdicts differ in punctuation as well: this one has wide brackets and an ASCII
// exclamation mark, the next one ASCII brackets and a wide mark. The comparison is exact, so
// neither may be tidied to match the other.
const char* const kChain = "【发生了链式反应!】";
const char* const kNoChain = "[未发生链式反应！]";

QString Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

// A text that ends in a line break splits into one empty piece too many, which is dropped so that
// the size is the number of lines. An empty memo gives an empty list; a blank line before the last
// break is kept.
QStringList MemoLines() {
  QStringList lines = kv::MemoText(FrmNCalc->Memo).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// One level is three lines, which is why the tests count in steps of 3 after the head. The numbers
// come in as text, so their formatting is checked along with their value.
QStringList Level(int i, const QString& n, const QString& growth, const QString& verdict) {
  return {QStringLiteral("第%1次中子反应中反应中子的数量:").arg(i) + n, "自由中子增值率（%）:" + growth, verdict};
}

// Lines 1 to 19 of the default inputs (everything before the first level).
QStringList DefaultHead() {
  // The failure tests cut this list by index: 0 to 13 come before the second group of inputs is
  // converted, 14 to 16 before the self-emission rate, and 17 and 18 after it.
  return {"原子名称：氢(H)",
          kPlus,
          "原子半径r（m）:0.79E-10",
          "原子核半径rc（m）:1.5E-15",
          "中子半径rn（m）:8.0E-16",
          "原子碰撞截面s（m^2）:1.96066797510539E-20",
          "原子核碰撞截面sc（m^2）:7.06858347057703E-30",
          "中子碰撞截面sn（m^2）:2.01061929829747E-30",
          kPlus,
          "原子核碰撞面积几率ratio_c（%）:3.60519147572504E-8",
          "中子对原子核碰撞面积几率ratio_ns（%）:351.5625",
          "原子核对中子碰撞面积几率ratio_sn（%）:28.4444444444444",
          "中子在原子内碰撞的平均几率ratio_n2s（%）:1.02547668642846E-8",
          kPlus,
          "元素质量（kg）:2",
          "元素原子的个数:1.19493952020954E27",
          "初始反应的中子数:1",
          "自发射的中子率（%）:0.01",
          "自发射的中子数:1.19493952020954E23"};
}

// 19 head lines and three levels of 3 give 28. The counts follow next = n + (n + s) * p * k with s
// = 1.19494E23, p = 0.9, k = 2: level 1 is 2.15089E23 + 3.34583E23 * 1.8 = 8.17339E23. The growth
// is the new count over the one before, here 380 %.
QStringList DefaultLines() {
  return DefaultHead() + Level(0, "2.15089113637717E23", "2.15089113637717E25", kChain) +
         Level(1, "8.17338631823323E23", "380", kChain) + Level(2, "2.50363728274302E24", "306.315789473684", kChain);
}

}  // namespace

class NCalcTest : public AppTest {};

TEST_F(NCalcTest, DefaultsGiveTheTwentyEightLines) {
  ASSERT_TRUE(FrmNCalc->ChkAutoDel->isChecked());
  // With the box ticked this line has to vanish, which shows that a calculation clears the memo
  // first.
  kv::MemoAddLine(FrmNCalc->Memo, "earlier line");
  FrmNCalc->BtnCalc->click();
  EXPECT_EQ(MemoLines(), DefaultLines());
  EXPECT_EQ(MemoLines().size(), 28);
  EXPECT_TRUE(ui.boxes.empty());

  // Unticked, the second run goes below the first: the same 28 lines twice.
  FrmNCalc->ChkAutoDel->setChecked(false);
  FrmNCalc->BtnCalc->click();
  EXPECT_EQ(MemoLines(), DefaultLines() + DefaultLines());
  FrmNCalc->BtnClear->click();
  EXPECT_EQ(kv::MemoText(FrmNCalc->Memo), "");
}

// A fractional level count is rounded up: 2.5 gives the same three levels as 3, and 0.001 gives
// one. Zero and negative counts leave the head alone and raise no message.
TEST_F(NCalcTest, LevelCountsAndMultiplication) {
  struct Case {
    const char *levels, *p, *k;
    QStringList levelLines;
  };
  const Case cases[] = {
      {"2.5", "0.9", "2", DefaultLines().mid(19)},
      {"3", "0.9", "2", DefaultLines().mid(19)},
      {"1e0", "0.9", "2", Level(0, "2.15089113637717E23", "2.15089113637717E25", kChain)},
      {"0", "0.9", "2", {}},
      {"-4", "0.9", "2", {}},
      {"0.001", "0.9", "2", Level(0, "2.15089113637717E23", "2.15089113637717E25", kChain)},
      // Nothing shatters or nothing is released: every level keeps its count.
      {"3", "0", "2", Level(0, "1", "100", kNoChain) + Level(1, "1", "100", kNoChain) + Level(2, "1", "100", kNoChain)},
      {"2", "0.9", "0", Level(0, "1", "100", kNoChain) + Level(1, "1", "100", kNoChain)},
  };
  // The auto-delete box is still ticked, so each pass sees its own output. All three fields are
  // set each time, so nothing carries over from the case before.
  for (const Case& c : cases) {
    FrmNCalc->EditLevelNum->setText(c.levels);
    FrmNCalc->EditCoreRatio->setText(c.p);
    FrmNCalc->EditNNum->setText(c.k);
    FrmNCalc->BtnCalc->click();
    EXPECT_EQ(MemoLines(), DefaultHead() + c.levelLines) << c.levels << " " << c.p << " " << c.k;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

// The levels before the overflowing one stay, also when the table is long enough to be
// written in several parts.
TEST_F(NCalcTest, OverflowEndsTheTableAfterTheLastWholeLevel) {
  struct Case {
    const char *levels, *p, *k;
    // The zero-based number of the level that overflows, and so also the number of whole levels
    // before it: 637 means levels 0 to 636 are kept, 19 + 637 * 3 = 1930 lines.
    int overflowing;
    QStringList lastLevel;
  };
  // Both last counts lie just under the double limit of about 1.7977E308. The next steps would be
  // 8.26E307 * 2.8 = 2.31E308 and 1.7924E308 * 1.01 = 1.8104E308.
  const Case cases[] = {
      {"1000", "0.9", "2", 637, Level(636, "8.2606056450338E307", "280", kChain)},
      {"100000", "0.01", "1", 65992, Level(65991, "1.79243984268916E308", "101", kChain)},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    FrmNCalc->EditLevelNum->setText(c.levels);
    FrmNCalc->EditCoreRatio->setText(c.p);
    FrmNCalc->EditNNum->setText(c.k);
    FrmNCalc->BtnCalc->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Floating point overflow.");
    EXPECT_EQ(ui.boxes[0].caption, "Kelvora");
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error);
    const QStringList lines = MemoLines();
    ASSERT_EQ(lines.size(), 19 + c.overflowing * 3) << c.levels;
    EXPECT_EQ(lines.mid(0, 19), DefaultHead());
    EXPECT_EQ(lines.mid(lines.size() - 3), c.lastLevel);
    ASSERT_FALSE(ui.progresses.empty());
    EXPECT_FALSE(ui.progresses.back()->open) << "the progress outlived its fault";
  }
  // The memo still holds the second case, p = 0.01 and k = 1. Level 0 is 1 % of 1.19494E23; level
  // 1 adds 1 % of (1.19494E21 + 1.19494E23), giving 2.40183E21, or 201 % of level 0.
  EXPECT_EQ(MemoLines().mid(19, 6), Level(0, "1.19493952020954E21", "1.19493952020954E23", kChain) +
                                        Level(1, "2.40182843562117E21", "201", kChain));
}

// Name and radii appear exactly as typed, blanks and plus sign included, while mass, neutron count
// and rate are printed from the converted number: 2.0 becomes 2, the unfinished exponent 1e
// becomes 1, and .01 becomes 0.01.
TEST_F(NCalcTest, EchoesTypedRadiiButShowsConvertedNumbers) {
  FrmNCalc->EditName->setText(" 铀 U-235 ");
  FrmNCalc->EditR->setText(" 1e-10 ");
  FrmNCalc->EditRc->setText("+1.5e-15");
  FrmNCalc->EditRn->setText("8E-16");
  FrmNCalc->EditM->setText("2.0");
  FrmNCalc->EditInitN->setText("1e");
  FrmNCalc->EditAutoShot->setText(" .01");
  FrmNCalc->EditLevelNum->setText("0");
  FrmNCalc->BtnCalc->click();
  const QStringList lines = MemoLines();
  ASSERT_EQ(lines.size(), 19);
  EXPECT_EQ(lines[0], "原子名称： 铀 U-235 ");
  EXPECT_EQ(lines[2], "原子半径r（m）: 1e-10 ");
  EXPECT_EQ(lines[3], "原子核半径rc（m）:+1.5e-15");
  EXPECT_EQ(lines[4], "中子半径rn（m）:8E-16");
  // Pi * (1e-10)^2: the blanks around the radius are echoed but do not disturb its conversion.
  EXPECT_EQ(lines[5], "原子碰撞截面s（m^2）:3.14159265358979E-20");
  EXPECT_EQ(lines[14], "元素质量（kg）:2");
  EXPECT_EQ(lines[16], "初始反应的中子数:1");
  EXPECT_EQ(lines[17], "自发射的中子率（%）:0.01");
}

TEST_F(NCalcTest, ConversionFailuresKeepTheLinesBeforeThem) {
  struct Case {
    QLineEdit* TFrmNCalc::*field;
    const char* text;
    int linesKept;
    const char* message;
  };
  // A leading tab is refused, although a leading blank is accepted. 1E400 is well formed but out
  // of range, so it gets the overflow message instead of the one for invalid text.
  const Case cases[] = {
      {&TFrmNCalc::EditR, "", 0, "'' is not a valid floating point value."},
      {&TFrmNCalc::EditRc, "1,5E-15", 0, "'1,5E-15' is not a valid floating point value."},
      {&TFrmNCalc::EditRn, "-", 0, "'-' is not a valid floating point value."},
      {&TFrmNCalc::EditCoreRatio, "90%", 14, "'90%' is not a valid floating point value."},
      {&TFrmNCalc::EditNNum, "two", 14, "'two' is not a valid floating point value."},
      {&TFrmNCalc::EditLevelNum, "1 0", 14, "'1 0' is not a valid floating point value."},
      {&TFrmNCalc::EditLevelNum, "1E400", 14, "Floating point overflow."},
      {&TFrmNCalc::EditM, "E5", 14, "'E5' is not a valid floating point value."},
      {&TFrmNCalc::EditAtom, "\t1", 14, "'\t1' is not a valid floating point value."},
      {&TFrmNCalc::EditInitN, "1.0.", 14, "'1.0.' is not a valid floating point value."},
      {&TFrmNCalc::EditAutoShot, "0.01%", 17, "'0.01%' is not a valid floating point value."},
  };
  ASSERT_TRUE(FrmNCalc->ChkAutoDel->isChecked());
  for (const Case& c : cases) {
    ui.boxes.clear();
    // Even a bad radius, which keeps 0 lines, leaves this line gone: the memo is cleared before
    // the first conversion.
    kv::MemoAddLine(FrmNCalc->Memo, "earlier line");
    QLineEdit* field = FrmNCalc->*c.field;
    // Put back at the end of the pass, so that each case has a single bad field and the fault
    // can't come from an earlier one.
    const QString defaultText = field->text();
    field->setText(c.text);
    FrmNCalc->BtnCalc->click();
    ASSERT_EQ(ui.boxes.size(), 1u) << c.text;
    EXPECT_EQ(ui.boxes[0].text, c.message);
    EXPECT_EQ(MemoLines(), DefaultHead().mid(0, c.linesKept)) << c.text;
    EXPECT_EQ(field->text(), c.text);
    field->setText(defaultText);
  }

  // Unticked, the old lines stay above the partial block.
  ui.boxes.clear();
  FrmNCalc->Memo->clear();
  kv::MemoAddLine(FrmNCalc->Memo, "earlier line");
  FrmNCalc->ChkAutoDel->setChecked(false);
  FrmNCalc->EditAutoShot->setText("x");
  FrmNCalc->BtnCalc->click();
  EXPECT_EQ(MemoLines(), QStringList{"earlier line"} + DefaultHead().mid(0, 17));
}

// A nonzero number over zero and zero over zero give different messages, so the cases come in
// pairs that differ in the numerator.
TEST_F(NCalcTest, ArithmeticFaultsStopAtTheirStep) {
  struct Case {
    const char *r, *rc, *rn, *m, *atom, *n0, *autoShot;
    int linesKept;
    const char* message;
  };
  // linesKept is the index of the line whose step fails, or of the plus line just before it. With
  // rn = 0 the ratio at index 10 divides by the neutron cross section; with rc = 0 that ratio is
  // 0, and the inverse one at index 11 fails instead.
  const Case cases[] = {
      {"0", "1.5E-15", "8.0E-16", "2.0", "1.00794", "1.0", "0.01", 8, "Floating point division by zero."},
      {"0", "0", "8.0E-16", "2.0", "1.00794", "1.0", "0.01", 8, "Invalid floating point operation."},
      {"0.79E-10", "1.5E-15", "0", "2.0", "1.00794", "1.0", "0.01", 10, "Floating point division by zero."},
      {"0.79E-10", "0", "8.0E-16", "2.0", "1.00794", "1.0", "0.01", 11, "Floating point division by zero."},
      {"0.79E-10", "0", "0", "2.0", "1.00794", "1.0", "0.01", 10, "Invalid floating point operation."},
      {"0.79E-10", "1.5E-15", "8.0E-16", "2.0", "0", "1.0", "0.01", 14, "Floating point division by zero."},
      {"0.79E-10", "1.5E-15", "8.0E-16", "0", "0", "1.0", "0.01", 14, "Invalid floating point operation."},
      // No neutrons to start with: level 0 divides by the zero count before its first line.
      {"0.79E-10", "1.5E-15", "8.0E-16", "2.0", "1.00794", "0", "0.01", 19, "Floating point division by zero."},
      {"0.79E-10", "1.5E-15", "8.0E-16", "2.0", "1.00794", "0", "0", 19, "Invalid floating point operation."},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    FrmNCalc->EditR->setText(c.r);
    FrmNCalc->EditRc->setText(c.rc);
    FrmNCalc->EditRn->setText(c.rn);
    FrmNCalc->EditM->setText(c.m);
    FrmNCalc->EditAtom->setText(c.atom);
    FrmNCalc->EditInitN->setText(c.n0);
    FrmNCalc->EditAutoShot->setText(c.autoShot);
    FrmNCalc->BtnCalc->click();
    ASSERT_EQ(ui.boxes.size(), 1u) << c.linesKept;
    EXPECT_EQ(ui.boxes[0].text, c.message) << c.linesKept;
    const QStringList lines = MemoLines();
    // The size is checked first because the loop below indexes the lines. The inputs differ from
    // the defaults, so the text of the other lines is not compared.
    ASSERT_EQ(lines.size(), c.linesKept) << c.message;
    // Only the lines up to the fault, each with its label; the plus lines fall where they did.
    for (int i : {1, 8, 13})
      if (i < c.linesKept) {
        EXPECT_EQ(lines[i], kPlus);
      }
  }
}

TEST_F(NCalcTest, TooManyLevelsAreRefusedBeforeAnythingChanges) {
  const QString limit = QString::number(TFrmNCalc::kMaxLevels);
  // The fraction just above the limit is refused since it would round up to one level more. 3E10
  // also lies beyond the range of a 32-bit int, so the check must not depend on a narrowed value.
  for (const QString& count : {QString::number(TFrmNCalc::kMaxLevels + 1), limit + ".5", QString("1E9"),
                               QString("3E10")}) {
    ui.boxes.clear();
    // The refusal must come before the automatic clearing too: this text has to survive unchanged.
    FrmNCalc->Memo->setPlainText("earlier line\n");
    FrmNCalc->EditR->setText("bad radius");  // the refusal comes first, before any conversion error
    FrmNCalc->EditLevelNum->setText(count);
    FrmNCalc->BtnCalc->click();
    ASSERT_EQ(ui.boxes.size(), 1u) << count.toStdString();
    EXPECT_EQ(ui.boxes[0].caption, "系统提示");
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
    EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::Ok);
    EXPECT_TRUE(ui.boxes[0].text.contains(limit)) << ui.boxes[0].text.toStdString();
    EXPECT_EQ(kv::MemoText(FrmNCalc->Memo), "earlier line\n");
    EXPECT_EQ(FrmNCalc->EditLevelNum->text(), count);
  }
}

// A run at the bound, where nothing overflows: cancelling its progress keeps the complete
// levels written so far and shows nothing else.
TEST_F(NCalcTest, CancellingALongRunKeepsItsLines) {
  // With p = 0 each level keeps the count 1, so no overflow can end the run before the cancel.
  FrmNCalc->EditCoreRatio->setText("0");
  FrmNCalc->EditLevelNum->setText(QString::number(TFrmNCalc::kMaxLevels));
  ui.cancelAtStep = 3;
  FrmNCalc->BtnCalc->click();

  ASSERT_EQ(ui.progresses.size(), 1u);
  const kvtest::ProgressSeen& progress = *ui.progresses[0];
  EXPECT_EQ(progress.request.owner, FrmNCalc);
  EXPECT_EQ(progress.request.caption, FrmNCalc->windowTitle());
  EXPECT_EQ(progress.request.label, "正在计算链式反应的各层中子数量……");
  EXPECT_EQ(progress.request.cancelText, "取消");
  EXPECT_EQ(progress.request.maximum, TFrmNCalc::kMaxLevels);
  EXPECT_EQ(progress.request.minimumDurationMs, TFrmNCalc::kProgressAfterMs);
  ASSERT_EQ(progress.values.size(), 3u);
  EXPECT_EQ(progress.values[0], 0);
  EXPECT_FALSE(progress.open);
  EXPECT_TRUE(ui.boxes.empty());
  const QStringList lines = MemoLines();
  // The division rounds down, so the next check fails if the cancel left a level with one or two
  // of its three lines.
  const int levels = (lines.size() - 19) / 3;
  ASSERT_EQ(lines.size(), 19 + levels * 3);
  // The value set last counts the levels written when the cancel was seen.
  EXPECT_EQ(levels, progress.values.back());
  ASSERT_GT(levels, 0);
  EXPECT_LT(levels, TFrmNCalc::kMaxLevels);
  EXPECT_EQ(lines.mid(lines.size() - 3), Level(levels - 1, "1", "100", kNoChain));
}

// The record takes the memo as it stands, with the user's own line, between a title and a closing
// rule with a blank line before it. Recalculating the results would lose that line.
TEST_F(NCalcTest, RecordCopiesTheMemoAndCloses) {
  FrmNCalc->BtnCalc->click();
  kv::MemoAddLine(FrmNCalc->Memo, "typed by the user");
  FrmNCalc->BtnSave->click();
  EXPECT_EQ(RecordText(), Lines(QStringList{"*****原子中子碰撞反应计算*****"} + DefaultLines() +
                                QStringList{"typed by the user", "", "============================="}));
  EXPECT_EQ(FrmNCalc->result(), QDialog::Accepted);
  EXPECT_EQ(MemoLines().size(), 29);
}

TEST_F(NCalcTest, RecordWithoutARecordWindowDoesNothing) {
  kvtest::CloseAllRecordWindows();
  ASSERT_FALSE(FrmMain->FindRecordWindow());
  FrmNCalc->BtnCalc->click();
  // Set beforehand so that a save that closed the dialog as accepted would show up in the result
  // below.
  FrmNCalc->setResult(QDialog::Rejected);
  FrmNCalc->BtnSave->click();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(FrmNCalc->result(), QDialog::Rejected);
  EXPECT_EQ(MemoLines(), DefaultLines());
}
