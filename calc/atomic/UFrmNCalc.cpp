/*
 * Builds a dialog that turns a set of edit fields into a text report in a memo. A click on the
 * calculate button first checks the level count, then clears the memo if asked, then converts,
 * computes and prints section by section, and ends with the chain-reaction table. Labels come from
 * the shared neutron description by position, so the code here depends on the order of its inputs
 * and outputs. A failed conversion or calculation leaves by exception, and the lines written
 * before it stay in the memo. The save button hands the memo to the record output.
 */
#include "calc/atomic/UFrmNCalc.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

#include "core/formulas/AtomicCalculator.h"
#include "forms/CalculatorFields.h"
#include "forms/SweepOffer.h"
#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "core/formulas/Atomic.h"
#include "core/formulas/Umath.h"
#include "platform/Application.h"
#include "core/Conversions.h"
#include "core/Errors.h"
#include "platform/Memo.h"
#include "platform/Pictures.h"
#include "platform/Ui.h"

TFrmNCalc* FrmNCalc = nullptr;

namespace {

// Written three times per report: under the atom name, before the ratios and after them.
const QString kPlusLine(38, QLatin1Char('+'));

// The small glyphs of the calculate and clear buttons; QIcon derives the greyed state.
void DrawCalculateGlyph(QPainter& painter) {
  // The stroke runs from x 3 to 13 and y 4 to 12, so its thick round ends stay inside the 16-unit
  // square the constructor asks for.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
}

void DrawClearGlyph(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  // The half-unit origin lets the outline of width 1 fill whole pixels at normal scale: the left
  // edge covers x from 2 to 3 instead of straddling two columns.
  painter.drawRect(QRectF(2.5, 1.5, 9, 12));
  painter.setPen(QPen(QColor(192, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
  // Drawn after the sheet, so the red cross lies over its lower right corner.
  painter.drawLine(QPointF(8, 8), QPointF(14, 14));
  painter.drawLine(QPointF(14, 8), QPointF(8, 14));
}

}  // namespace

TFrmNCalc::TFrmNCalc(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmNCalc"));
  setWindowTitle(QStringLiteral("中子碰撞反应计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("计算参数"), {8, 8, 280, 420});
  const kv::Calculator& calculator = kv::NeutronCalculator();
  const kv::FieldColumns columns{8, 138, 146, 126, 3, 16};
  EditName = kv::AddField(GroupBox1, columns, 22, nullptr, QStringLiteral("原子名称："), "EditName", QStringLiteral("氢(H)"));
  kv::AddInputFields(GroupBox1, columns, 22 + 29, 29, calculator);
  // Looks in nested widgets too, so it finds the edits inside GroupBox1. It gives null for an
  // unknown name, so it must run after AddInputFields and the names below must match those in the
  // description.
  const auto field = [this](const char* name) { return findChild<QLineEdit*>(QLatin1String(name)); };
  EditR = field("EditR");
  EditRc = field("EditRc");
  EditRn = field("EditRn");
  EditCoreRatio = field("EditCoreRatio");
  EditNNum = field("EditNNum");
  EditLevelNum = field("EditLevelNum");
  EditM = field("EditM");
  EditAtom = field("EditAtom");
  EditInitN = field("EditInitN");
  EditAutoShot = field("EditAutoShot");

  ChkAutoDel = kv::AddCheck(GroupBox1, "ChkAutoDel", QStringLiteral("显示前删除过去的记录"), {8, 344, 264, 20}, true);
  BtnClear = kv::AddButton(GroupBox1, "BtnClear", QStringLiteral("清空结果"), {24, 374, 110, 32});
  BtnClear->setIcon(kv::DrawnIcon(DrawClearGlyph, 16));
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算"), {148, 374, 110, 32});
  BtnCalc->setIcon(kv::DrawnIcon(DrawCalculateGlyph, 16));

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("计算结果区"), {296, 8, 417, 420});
  Memo = kv::AddMemo(GroupBox2);

  BtnSave = kv::AddButton(this, "BtnSave", QStringLiteral("保存并退出"), {483, 440, 110, 32});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("关闭(&C)"), {603, 440, 110, 32});
  MakeCloseKind(BtnClose);

  // The widgets must exist by now, so this follows the last of them. The order is not the one on
  // screen: it starts at the two bottom buttons.
  kv::SetTabOrder({BtnSave, BtnClose, EditName, EditR, EditRc, EditRn, BtnCalc, BtnClear, EditCoreRatio, EditNNum,
                   EditLevelNum, EditM, EditAtom, EditInitN, ChkAutoDel, EditAutoShot, Memo});
  BtnSave->setFocus();

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmNCalc::BtnCalcClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmNCalc::BtnClearClick);
  kv::Connect(BtnSave, &QPushButton::clicked, this, &TFrmNCalc::BtnSaveClick);
  kv::OfferSweep(this, calculator);

  // The width is the right edge of GroupBox2 plus the left margin again: 296 + 417 + 8 = 721.
  FinishDesign(721, 482);
}

void TFrmNCalc::BtnCalcClick() {
  if (RefuseLevelCount()) return;
  if (ChkAutoDel->isChecked()) Memo->clear();

  // The steps of the description's calculation one by one, each line written after its step.
  const kv::Calculator& calculator = kv::NeutronCalculator();
  // Entries are picked by index below, so reordering the description would put labels beside the
  // wrong values: in[6] must belong to EditM, in[8] to EditInitN and in[9] to EditAutoShot.
  const std::vector<kv::CalcInput>& in = calculator.inputs;
  const std::vector<kv::CalcOutput>& out = calculator.calculations.front().outputs;
  const auto line = [this](const QString& label, const QString& value) { kv::MemoAddLine(Memo, label + value); };

  // The three radii are converted before the first line is written but after the clearing, so with
  // ChkAutoDel ticked a radius that does not convert leaves the memo empty.
  const double r = kv::StrToFloat(EditR->text());
  const double rc = kv::StrToFloat(EditRc->text());
  const double rn = kv::StrToFloat(EditRn->text());
  kv::MemoAddLine(Memo, QStringLiteral("原子名称：") + EditName->text());
  kv::MemoAddLine(Memo, kPlusLine);
  for (int radius : {0, 1, 2}) kv::MemoAddLine(Memo, kv::FieldLine(in[radius].label, kv::InputField(this, in[radius])));

  const double s = CalcCircleArea(r);
  const double sc = CalcCircleArea(rc);
  const double sn = CalcCircleArea(rn);
  line(out[0].label, kv::FloatToStr(s));
  line(out[1].label, kv::FloatToStr(sc));
  line(out[2].label, kv::FloatToStr(sn));

  // One ratio at a time: a zero cross-section faults at its own ratio, after the earlier lines.
  const double ratio_c = kv::AreaRatio(sc, s);
  kv::MemoAddLine(Memo, kPlusLine);
  line(out[3].label, kv::FloatToStr(kv::AsPercent(ratio_c)));
  // This ratio and the next pass the same two areas in opposite order, and each result goes under
  // its own label.
  const double ratio_ns = kv::AreaRatio(sc, sn);
  line(out[4].label, kv::FloatToStr(kv::AsPercent(ratio_ns)));
  const double ratio_sn = kv::AreaRatio(sn, sc);
  line(out[5].label, kv::FloatToStr(kv::AsPercent(ratio_sn)));
  const double ratio_n2s = kv::AreaRatio(sn, s);
  line(out[6].label, kv::FloatToStr(kv::AsPercent(ratio_n2s)));
  kv::MemoAddLine(Memo, kPlusLine);

  // These six conversions stand together, so a bad text in one of them ends the report after the
  // ratios and before the mass line.
  const double p = kv::StrToFloat(EditCoreRatio->text());
  const double k = kv::StrToFloat(EditNNum->text());
  const double levelCount = kv::StrToFloat(EditLevelNum->text());
  const double m = kv::StrToFloat(EditM->text());
  const double a = kv::StrToFloat(EditAtom->text());
  const double n0 = kv::StrToFloat(EditInitN->text());
  const double na = kv::AtomCount(m, a);
  line(in[6].label, kv::FloatToStr(m));
  line(out[7].label, kv::FloatToStr(na));
  line(in[8].label, kv::FloatToStr(n0));

  // Converted apart from the six above: a bad text here still leaves the mass, atom count and
  // initial neutron lines in the memo.
  const double autoShot = kv::StrToFloat(EditAutoShot->text());
  line(in[9].label, kv::FloatToStr(autoShot));
  const double spontaneous = kv::SpontaneousNeutrons(na, autoShot);
  line(out[8].label, kv::FloatToStr(spontaneous));

  WriteLevels(n0, spontaneous, p, k, levelCount);
}

// A table too large for the memo is refused before the memo is touched. The count is read
// here only to be measured: a text that does not convert fails later, at its own step.
bool TFrmNCalc::RefuseLevelCount() {
  double levelCount = 0;
  try {
    levelCount = kv::StrToFloat(EditLevelNum->text());
  } catch (const kv::Exception&) {
    return false;
  }
  // A count equal to the limit is accepted. A NaN would compare false and so be refused, which
  // keeps it away from the int cast in WriteLevels.
  if (levelCount <= kMaxLevels) return false;
  kv::MessageBox(this, kv::NeutronLevelsRefusal(), kv::NoticeCaption(), kv::MsgIcon::Warning);
  return true;
}

// The parameter s receives the spontaneous neutrons, not the cross-section that carries this name
// in BtnCalcClick.
void TFrmNCalc::WriteLevels(double n0, double s, double p, double k, double levelCount) {
  // levelCount <= kMaxLevels here, so the counter stays far inside the int range.
  const int levels = levelCount > 0 ? static_cast<int>(std::ceil(levelCount)) : 0;
  // A zero or negative count gives no table and no progress dialog. A fraction is rounded up to
  // match the loop below: 2.5 gives 3 levels, as i takes the values 0, 1 and 2.
  if (levels == 0) return;

  kv::ProgressRequest request;
  request.owner = this;
  request.caption = windowTitle();
  request.label = QStringLiteral("正在计算链式反应的各层中子数量……");
  request.cancelText = QStringLiteral("取消");
  request.maximum = levels;
  request.minimumDurationMs = kProgressAfterMs;
  const std::unique_ptr<kv::Progress> progress = kv::Ui().progress(request);
  progress->setValue(0);
  QElapsedTimer sinceUpdate;
  sinceUpdate.start();

  // Whole levels are collected and added to the memo as one item: the memo gets the same lines
  // as when each is added alone, at a fraction of the cost. Whatever is collected is added
  // before a fault or a cancel ends the table.
  QString pending;
  const auto flush = [&] {
    // Without this test an empty batch, such as one left by a cancel right after a flush, would
    // add a blank line to the memo.
    if (pending.isEmpty()) return;
    kv::MemoAddLine(Memo, pending);
    pending.clear();
  };
  try {
    double n = n0;
    for (int i = 0; static_cast<double>(i) < levelCount; ++i) {
      // Updating at most about every 20 ms keeps the memo and the dialog from slowing a long
      // table. Flushing first means the memo is up to date when events are processed.
      if (sinceUpdate.elapsed() >= 20) {
        flush();
        progress->setValue(i);  // shows the dialog once the whole run looks long; then processes events
        sinceUpdate.restart();
      }
      // Tested on each pass, after setValue has had a chance to let a cancel click through.
      // Leaving by break still reaches the final flush, so finished levels are kept.
      if (progress->wasCanceled()) break;

      const kv::NeutronLevel level = kv::NextNeutronLevel(n, s, p, k);
      // The result of one level is the starting count of the next, while s, p and k stay the same.
      // The levels therefore have to be computed in order.
      n = level.neutrons;
      // The line break goes between levels only; a trailing one would show as an empty line in the
      // memo.
      if (!pending.isEmpty()) pending += QLatin1Char('\n');
      pending += QStringLiteral("第") + kv::IntToStr(i) + QStringLiteral("次中子反应中反应中子的数量:") +
                 kv::FloatToStr(n) + QLatin1Char('\n') + QStringLiteral("自由中子增值率（%）:") +
                 kv::FloatToStr(kv::AsPercent(level.growth)) + QLatin1Char('\n') +
                 (level.chainReaction ? QStringLiteral("【发生了链式反应!】") : QStringLiteral("[未发生链式反应！]"));
    }
  } catch (...) {
    flush();
    throw;
  }
  flush();
}

void TFrmNCalc::BtnClearClick() { Memo->clear(); }

void TFrmNCalc::BtnSaveClick() {
  // Nothing is calculated here: with ChkAutoDel off, the results of several runs can be in the
  // memo when it is recorded.
  kv::RecordMemo(this, QStringLiteral("*****原子中子碰撞反应计算*****"), Memo, kv::NoRecordWindow::Silent);
}
