// The capacitor life design dialog: its fields, the result block, its faults, the mathematics
// library's reports, record output and the ripple figure.
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>

#include "calc/electronics/UFrmCLife.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

QString Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

// The field texts as the dialog shows them at first. The order is shared: position i here, in
// Fields() and in InputBlock means the same quantity, so a new field has to go in at the same
// place in all three.
const QStringList kDefaults = {"1.0", "6.0", "0.0", "100", "50", "0.00750", "0.2", "80", "0.2", "120", "1E6"};

QStringList InputBlock(const QStringList& v) {
  return {"*****电容器寿命数据计算输入数据*****",
          "负载功率P（W）：" + v[0],
          "输入电压最大值UMax（V）：" + v[1],
          "输入电压最小值UMin（V）：" + v[2],
          "稳压电源频率Frecit（Hz）：" + v[3],
          "电网电流频率FMain（Hz）：" + v[4],
          "设计电容容量C（F）：" + v[5],
          "电容损耗电阻R（Ω）：" + v[6],
          "电容表面温度Ta（℃）：" + v[7],
          "电容热阻Rth：" + v[8],
          "电容最大工作温度TMax（℃）：" + v[9],
          "设计电容寿命Lo（h）：" + v[10]};
}

// Twelve input lines, an empty line, a heading, twelve results and a rule of 41 dashes make 27
// lines. Results are passed as texts so that fifteen-digit rounding, NAN and INF are compared
// exactly as shown.
QStringList Block(const QStringList& in, const QStringList& out) {
  return InputBlock(in) + QStringList{"",
                                      "*********输出数据**********",
                                      "允许最小电容值Cmin（F）：" + out[0],
                                      "允许最小电容值Cmin（uF）：" + out[1],
                                      "允许最小电容值Cmin（pF）：" + out[2],
                                      "电容充电时间Tc（s）：" + out[3],
                                      "电容放电时间TDC（s）：" + out[4],
                                      "电容充电电流的峰值Icpeak（A）：" + out[5],
                                      "电容充电电流的有效值I_CRMS（A）：" + out[6],
                                      "电容放电电流的峰值Idcpeak（A）：" + out[7],
                                      "电容放电电流的有效值I_DCCRMS（A）：" + out[8],
                                      "整流模块后波纹电流I_RMS（A）：" + out[9],
                                      "电容器中心点温度（摄氏度）：" + out[10],
                                      "电容器实际使用寿命（h）：" + out[11],
                                      QString(41, '-')};
}

const QStringList kDefaultInputs = {"1", "6", "0", "100", "50", "0.0075", "0.2", "80", "0.2", "120", "1000000"};
// The figures can be followed by hand. Cmin is 2·1/(100·(36 − 0)) = 0.000556. The charge time is
// acos(0/6)/(2π·50) = 0.005, which leaves 1/100 − 0.005 for the discharge. The peak is
// 0.0075·6/0.005 = 9, its effective value 9·√0.5 = 6.364, and the two effective values together
// give 9 again. The centre temperature is 80 + 0.2·0.2·81 = 83.24, and the life 1000000·2^((120 −
// 83.24)/10), about 12.78 million.
const QStringList kDefaultBlock =
    Block(kDefaultInputs, {"0.000555555555555556", "555.555555555556", "555555555.555556", "0.005", "0.005", "9",
                           "6.36396103067893", "9", "6.36396103067893", "9", "83.24", "12781630.6631864"});

class CLifeTest : public AppTest {
 protected:
  static std::array<QLineEdit*, 11> Fields() {
    return {FrmCLife->EditP,     FrmCLife->EditMaxV, FrmCLife->EditMinV, FrmCLife->EditFrecit,
            FrmCLife->EditFMain, FrmCLife->EditC,    FrmCLife->EditRESR, FrmCLife->EditTa,
            FrmCLife->EditRth,   FrmCLife->EditTMax, FrmCLife->EditLo};
  }
  void SetFields(const QStringList& texts) {
    for (int i = 0; i < 11; ++i) Fields()[i]->setText(texts[i]);
  }
  QString Memo() const { return kv::MemoText(FrmCLife->Memo); }
  // Reports from the mathematics library carry the program's file name as caption, while
  // conversion errors and floating point faults carry Kelvora; the tests tell the two sources
  // apart by this.
  QString MathCaption() const { return QFileInfo(kv::ExeFileName()).fileName(); }
};

}  // namespace

TEST_F(CLifeTest, FieldsWithTheirLabelsAndDefaults) {
  const char* labels[] = {"负载功率P(W)：",         "输入电压最大值Umax(V)：", "输入电压最小值Umin(V)：",
                          "稳压电源频率frecit(Hz)：", "电网电流频率Fmain(Hz)：", "设计电容器的值C(F)：",
                          "电容损耗电阻(Ω)：",       "电容表面温度Ta(·C)：",    "电容热阻Rth：",
                          "最大工作温度TMax(·C)：",  "设计电容寿命Lo(h)："};
  const QList<QLabel*> all = FrmCLife->GroupBox1->findChildren<QLabel*>();
  for (int i = 0; i < 11; ++i) {
    QLineEdit* field = Fields()[i];
    EXPECT_EQ(field->text(), kDefaults[i]) << i;
    // The label is the one on the field's row, to its left.
    QString label;
    // Labels are matched by place, not by name: the right edge lies left of the field and the
    // vertical centres differ by less than six pixels. Image1 is itself a QLabel and is left out.
    // With no match the text stays empty and the comparison fails; with several the last one found
    // counts.
    for (QLabel* l : all)
      if (l != FrmCLife->Image1 && l->geometry().right() < field->x() &&
          qAbs(l->geometry().center().y() - field->geometry().center().y()) < 6)
        label = l->text();
    EXPECT_EQ(label, QString::fromUtf8(labels[i])) << i;
  }
  EXPECT_TRUE(FrmCLife->ChkAutoClear->isChecked());
  EXPECT_EQ(FrmCLife->ChkAutoClear->text(), "自动刷新结果区");
  EXPECT_EQ(Memo(), "");
}

TEST_F(CLifeTest, CalculatesTheWholeBlock) {
  struct Case {
    const char* name;
    QStringList fields;
    QStringList lines;
    QStringList boxes;
  };
  // At 300 Hz a period is 1/300 s, shorter than the charge time of 0.005 s, so the discharge time
  // is −0.00167 and the root of 300 times it, −0.5, has no real value. With Umin 7 the argument
  // 7/6 is beyond the range of acos; the not-a-number then runs through the later roots without
  // another report. In both cases the life ends as INF with a pow report.
  const Case cases[] = {
      {"defaults", kDefaults, kDefaultBlock, {}},
      // The discharge time turns negative: one root of a negative number, then the power of a
      // not-a-number exponent; all 27 lines are still written.
      {"frec 300",
       {"1.0", "6.0", "0.0", "300", "50", "0.00750", "0.2", "80", "0.2", "120", "1E6"},
       Block({"1", "6", "0", "300", "50", "0.0075", "0.2", "80", "0.2", "120", "1000000"},
             {"0.000185185185185185", "185.185185185185", "185185185.185185", "0.005", "-0.00166666666666667", "9",
              "11.0227038425243", "-27", "NAN", "NAN", "NAN", "INF"}),
       {"sqrt: DOMAIN error", "pow: OVERFLOW error"}},
      {"Umin above Umax",
       {"1.0", "6.0", "7", "100", "50", "0.00750", "0.2", "80", "0.2", "120", "1E6"},
       Block({"1", "6", "7", "100", "50", "0.0075", "0.2", "80", "0.2", "120", "1000000"},
             {"-0.00153846153846154", "-1538.46153846154", "-1538461538.46154", "NAN", "NAN", "NAN", "NAN", "NAN",
              "NAN", "NAN", "NAN", "INF"}),
       {"acos: DOMAIN error", "pow: OVERFLOW error"}},
      // A real ripple: the loss power, both temperatures and the rated life take part.
      {"ripple 6 to 4.5",
       {"1.0", "6.0", "4.5", "100", "50", "0.00750", "0.2", "80", "0.2", "120", "1E6"},
       Block({"1", "6", "4.5", "100", "50", "0.0075", "0.2", "80", "0.2", "120", "1000000"},
             {"0.00126984126984127", "1269.84126984127", "1269841269.84127", "0.00230053456162616",
              "0.00769946543837384", "4.89016778432914", "2.34551460395587", "1.46114039864773", "1.28210098996869",
              "2.6730547517492", "80.285808868234", "15686146.9209368"}),
       {}},
      // Every field different, and the mains frequency apart from twice the ripple frequency.
      {"all fields",
       {"20", "15", "12", "120", "60", "0.0047", "0.05", "60", "8", "105", "5000"},
       Block({"20", "15", "12", "120", "60", "0.0047", "0.05", "60", "8", "105", "5000"},
             {"0.00411522633744856", "4115.22633744856", "4115226337.44856", "0.00170693970582611",
              "0.00662639362750722", "8.26039721958192", "3.73852806536645", "2.12785427377399", "1.89745340686553",
              "4.19248393279667", "67.0307686107033", "69495.6722596105"}),
       {}},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    SetFields(c.fields);
    FrmCLife->BtnCalc->click();
    EXPECT_EQ(Memo(), Lines(c.lines)) << c.name;
    ASSERT_EQ(ui.boxes.size(), size_t(c.boxes.size())) << c.name;
    for (int i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(ui.boxes[i].text, c.boxes[i]) << c.name;
      EXPECT_EQ(ui.boxes[i].caption, MathCaption()) << c.name;
      EXPECT_EQ(ui.boxes[i].icon, kv::MsgIcon::Error) << c.name;
    }
  }
}

// A fault leaves the twelve input lines and nothing more, not even the empty line and heading that
// open the results. That holds even where Cmin had already been computed, as with a mains
// frequency of 0.
TEST_F(CLifeTest, FaultsStopAfterTheInputBlock) {
  struct Case {
    QStringList fields;
    QStringList inputs;
    const char* message;
  };
  // Equal voltages make 36 − 36 part of the divisor of Cmin: 2/0 is a division by zero, and with a
  // power of 0 as well 0/0 is an invalid operation. In the last row 2E300/(1E-10·36) is about
  // 5.6E308, above the largest double of about 1.8E308.
  const Case cases[] = {
      {{"1.0", "6.0", "6", "100", "50", "0.00750", "0.2", "80", "0.2", "120", "1E6"},
       {"1", "6", "6", "100", "50", "0.0075", "0.2", "80", "0.2", "120", "1000000"},
       "Floating point division by zero."},
      {{"0", "6.0", "6", "100", "50", "0.00750", "0.2", "80", "0.2", "120", "1E6"},
       {"0", "6", "6", "100", "50", "0.0075", "0.2", "80", "0.2", "120", "1000000"},
       "Invalid floating point operation."},
      {{"1.0", "6.0", "0.0", "0", "50", "0.00750", "0.2", "80", "0.2", "120", "1E6"},
       {"1", "6", "0", "0", "50", "0.0075", "0.2", "80", "0.2", "120", "1000000"},
       "Floating point division by zero."},
      // The minimum capacitance is computed before the charge time divides by the mains frequency.
      {{"1.0", "6.0", "0.0", "100", "0", "0.00750", "0.2", "80", "0.2", "120", "1E6"},
       {"1", "6", "0", "100", "0", "0.0075", "0.2", "80", "0.2", "120", "1000000"},
       "Floating point division by zero."},
      {{"1E300", "6.0", "0.0", "1E-10", "50", "0.00750", "0.2", "80", "0.2", "120", "1E6"},
       {"1E300", "6", "0", "1E-10", "50", "0.0075", "0.2", "80", "0.2", "120", "1000000"},
       "Floating point overflow."},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    SetFields(c.fields);
    FrmCLife->BtnCalc->click();
    EXPECT_EQ(Memo(), Lines(InputBlock(c.inputs))) << c.message;
    ASSERT_EQ(ui.boxes.size(), 1u) << c.message;
    EXPECT_EQ(ui.boxes[0].text, c.message);
    EXPECT_EQ(ui.boxes[0].caption, "Kelvora");
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error);
  }
}

TEST_F(CLifeTest, ConversionErrorsWriteNothing) {
  // Every field is converted before anything is written; the first bad one in order is named.
  struct Case {
    int field;
    const char* text;
    const char* otherBad;  // a later field made bad as well, or null
    const char* message;
  };
  // The second bad text goes into field 10, so the row testing field 10 leaves it null; otherwise
  // its own text would be overwritten. The message quotes the text with its leading space, and a
  // comma does not count as a decimal point.
  const Case cases[] = {
      {0, "1 W", "x", "'1 W' is not a valid floating point value."},
      {2, "", "x", "'' is not a valid floating point value."},
      {6, "0,2", nullptr, "'0,2' is not a valid floating point value."},
      {10, " 1E6h", nullptr, "' 1E6h' is not a valid floating point value."},
  };
  for (bool ticked : {true, false}) {
    FrmCLife->ChkAutoClear->setChecked(ticked);
    for (const Case& c : cases) {
      ui.boxes.clear();
      SetFields(kDefaults);
      FrmCLife->Memo->setPlainText("earlier line\n");
      Fields()[c.field]->setText(c.text);
      if (c.otherBad) Fields()[10]->setText(c.otherBad);
      FrmCLife->BtnCalc->click();
      // Ticked, the memo is emptied although the conversion fails: here clearing comes before the
      // conversion, the reverse of the ellipse dialog. Unticked, the earlier line has to stay.
      EXPECT_EQ(Memo(), ticked ? "" : "earlier line\n") << c.message;
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, c.message);
      EXPECT_EQ(ui.boxes[0].caption, "Kelvora");
    }
  }
}

TEST_F(CLifeTest, AutoClearDecidesWhetherBlocksAccumulate) {
  FrmCLife->BtnCalc->click();
  FrmCLife->BtnCalc->click();
  EXPECT_EQ(Memo(), Lines(kDefaultBlock));

  FrmCLife->ChkAutoClear->setChecked(false);
  FrmCLife->BtnCalc->click();
  // The block left from the ticked runs is still there, so a single unticked run makes two.
  EXPECT_EQ(Memo(), Lines(kDefaultBlock + kDefaultBlock));

  FrmCLife->BtnClear->click();
  EXPECT_EQ(Memo(), "");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CLifeTest, RecordOutputThroughTheMenu) {
  bool closedByRecord = false;
  kvtest::WhenModal([&closedByRecord](QWidget* dialog) {
    EXPECT_EQ(dialog, FrmCLife);
    FrmCLife->BtnCalc->click();
    kv::MemoAddLine(FrmCLife->Memo, "typed by the user");
    FrmCLife->BitBtn1->click();
    closedByRecord = !dialog->isVisible();
  });
  FrmMain->MnuCLifeClick();
  EXPECT_TRUE(closedByRecord);
  // The memo goes over whole, with the line typed after the results. It already ends in a line
  // break and one more is added after it, which makes the empty line before the 29 equals signs.
  EXPECT_EQ(RecordText(), Lines(QStringList{"*****电容器寿命数据计算*****"} + kDefaultBlock +
                                QStringList{"typed by the user", "", QString(29, '=')}));
  // The dialog keeps its memo for the next showing.
  EXPECT_EQ(Memo(), Lines(kDefaultBlock + QStringList{"typed by the user"}));

  // With no record window nothing happens and the dialog stays open.
  kvtest::CloseAllRecordWindows();
  ASSERT_FALSE(FrmMain->FindRecordWindow());
  bool stayedOpen = false;
  kvtest::WhenModal([&stayedOpen](QWidget* dialog) {
    // Same button as above, but with nowhere to write it does not close the dialog and, unlike the
    // circle's, gives no warning.
    FrmCLife->BitBtn1->click();
    stayedOpen = dialog->isVisible();
  });
  FrmMain->MnuCLifeClick();
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CLifeTest, RippleFigureFromTheResources) {
  const QPixmap figure = FrmCLife->Image1->pixmap();
  ASSERT_FALSE(figure.isNull());
  EXPECT_EQ(figure.size(), QSize(280, 129));
  EXPECT_EQ(FrmCLife->Image1->size(), QSize(280, 129));
  // Drawn transparent: the white of the picture lets the dialog through, the lines stay black.
  const QImage shown = figure.toImage();
  int clear = 0;
  int ink = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb p = shown.pixel(x, y);
      clear += qAlpha(p) < 20;
      ink += qAlpha(p) > 200 && qGray(p) < 40;
    }
  // Of 36120 pixels more than 28896, eight tenths, have to be clear, and in the next check more
  // than 722, a fiftieth, have to be ink. A figure left opaque fails the first, an empty one the
  // second.
  EXPECT_GT(clear, 280 * 129 * 8 / 10);
  EXPECT_GT(ink, 280 * 129 / 50);
  // A failed decoding would have added a line to this pane, so its initial text alone means the
  // figure loaded without a report.
  EXPECT_EQ(kv::MemoText(FrmMain->MemoError), "没有错误信息。就绪。\n");
}

TEST_F(CLifeTest, UndecodableFigureIsReportedAndTheDialogWorksWithoutIt) {
  const QString before = kv::MemoText(FrmMain->MemoError);
  EXPECT_FALSE(FrmCLife->LoadRippleFigure(QByteArray("\xFF\xD8\xFF\xE0 broken", 10)));
  // The figure shown until now is dropped as well, so the failure does not leave an old picture
  // standing.
  EXPECT_TRUE(FrmCLife->Image1->pixmap().isNull());
  const QString pane = kv::MemoText(FrmMain->MemoError);
  ASSERT_TRUE(pane.startsWith(before));
  const QString added = pane.mid(before.size());
  EXPECT_TRUE(added.startsWith("电容寿命设计：波纹示意图无法解码（")) << added.toStdString();
  EXPECT_TRUE(added.endsWith("），对话框中不显示该图。\n")) << added.toStdString();
  EXPECT_EQ(added.count('\n'), 1);

  FrmCLife->BtnCalc->click();
  EXPECT_EQ(Memo(), Lines(kDefaultBlock));
  EXPECT_TRUE(ui.boxes.empty());
}
