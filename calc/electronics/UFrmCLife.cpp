/*
 * Calculates the operating data and expected life of a capacitor from eleven design inputs, beside
 * a ripple figure. The constructor builds the form, picks a figure for the screen scale and has
 * LoadRippleFigure decode it and turn it into transparent line art. A calculation converts all
 * inputs, logs them to Memo, calls kv::CapacitorLifeOf and then logs the results. The figure is
 * independent of the calculation: if it cannot be decoded, the dialog still opens and works.
 */
#include "calc/electronics/UFrmCLife.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "forms/RecordSink.h"
#include "platform/Application.h"
#include "core/Conversions.h"
#include "core/formulas/Electronics.h"
#include "platform/JpegImage.h"
#include "platform/Memo.h"

TFrmCLife* FrmCLife = nullptr;

namespace {

// The figure is black line art on white; drawn transparent, its ink keeps only the darkness.
QImage InkOf(const QImage& picture) {
  // The fixed 32-bit format is what makes the cast of each scan line to QRgb valid. Working on the
  // converted image leaves the caller's picture unchanged.
  QImage ink = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < ink.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(ink.scanLine(y));
    // Darkness becomes opacity: white (255) gives alpha 0, black (0) gives 255, and a mid grey of
    // 128 gives 127, which keeps edges smooth over any background.
    for (int x = 0; x < ink.width(); ++x) line[x] = qRgba(0, 0, 0, 255 - qGray(line[x]));
  }
  return ink;
}

QByteArray ReadResource(const QString& path) {
  QFile file(path);
  // A file that does not open yields an empty array instead of an error, so the problem surfaces
  // at decoding.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TFrmCLife::TFrmCLife(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmCLife"));
  setWindowTitle(QStringLiteral("电容寿命设计"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("设计参数输入区"), {8, 6, 361, 465});
  // The label starts empty and serves as the picture holder; LoadRippleFigure sets its pixmap and
  // final size.
  Image1 = kv::AddLabel(GroupBox1, "Image1", QString(), {40, 20, 280, 129});

  const int below = kv::AddFields(
      GroupBox1, {12, 152, 166, 108, 3, 16}, 158, 25,
      {{&EditP, "EditP", QStringLiteral("负载功率P(W)："), QStringLiteral("1.0")},
       {&EditMaxV, "EditMaxV", QStringLiteral("输入电压最大值Umax(V)："), QStringLiteral("6.0")},
       {&EditMinV, "EditMinV", QStringLiteral("输入电压最小值Umin(V)："), QStringLiteral("0.0")},
       {&EditFrecit, "EditFrecit", QStringLiteral("稳压电源频率frecit(Hz)："), QStringLiteral("100")},
       {&EditFMain, "EditFMain", QStringLiteral("电网电流频率Fmain(Hz)："), QStringLiteral("50")},
       {&EditC, "EditC", QStringLiteral("设计电容器的值C(F)："), QStringLiteral("0.00750")},
       {&EditRESR, "EditRESR", QStringLiteral("电容损耗电阻(Ω)："), QStringLiteral("0.2")},
       {&EditTa, "EditTa", QStringLiteral("电容表面温度Ta(·C)："), QStringLiteral("80")},
       {&EditRth, "EditRth", QStringLiteral("电容热阻Rth："), QStringLiteral("0.2")},
       {&EditTMax, "EditTMax", QStringLiteral("最大工作温度TMax(·C)："), QStringLiteral("120")},
       {&EditLo, "EditLo", QStringLiteral("设计电容寿命Lo(h)："), QStringLiteral("1E6")}});
  // AddFields returns the position just below the last row, so one pitch back is that row: 158 +
  // 11 * 25 = 433, and 433 - 25 = 408. The calculate button is placed beside it, while the clear
  // button and check box hang off the row below, so all three move along when a field is added.
  const int lastRow = below - 25;
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算(&M)"), {280, lastRow - 2, 72, 25});
  BtnClear = kv::AddButton(GroupBox1, "BtnClear", QStringLiteral("清空输出区"), {166, below + 6, 108, 25});
  ChkAutoClear = kv::AddCheck(GroupBox1, "ChkAutoClear", QStringLiteral("自动刷新结果区"), {12, below + 8, 140, 20}, true);

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("输出结果区"), {375, 6, 401, 465});
  Memo = kv::AddMemo(GroupBox2);

  BitBtn1 = kv::AddButton(this, "BitBtn1", QStringLiteral("保存并关闭"), {574, 477, 96, 28});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("关闭(&C)"), {680, 477, 96, 28});
  MakeCloseKind(BtnClose);

  kv::SetTabOrder({EditP, EditMaxV, EditMinV, EditFrecit, EditFMain, EditC, EditRESR, EditTa, EditRth, EditTMax, EditLo,
                   BtnCalc, BtnClear, ChkAutoClear, Memo, BitBtn1, BtnClose});

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmCLife::BtnCalcClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmCLife::BtnClearClick);
  kv::Connect(BitBtn1, &QPushButton::clicked, this, &TFrmCLife::BitBtn1Click);

  // The figure drawn with twice the pixels for scaled screens: a 1× one blown up is soft.
  const int scale = qApp->devicePixelRatio() > 1.0 ? 2 : 1;
  // The result is deliberately unused: a missing figure does not stop the form from being
  // finished. Any ratio above 1, such as 1.25 or 3, selects the double-size file, and the scale
  // passed must match the file chosen.
  LoadRippleFigure(ReadResource(scale == 2 ? QStringLiteral(":/resources/ripple@2x.jpg")
                                           : QStringLiteral(":/resources/ripple.jpg")),
                   scale);
  FinishDesign(784, 510);
}

bool TFrmCLife::LoadRippleFigure(const QByteArray& jpeg, int scale) {
  QString error;
  const QImage picture = kv::DecodeJpeg(jpeg, &error);
  if (picture.isNull()) {
    // Clearing drops a figure shown earlier, so a failed load never leaves an old picture
    // standing.
    Image1->clear();
    // The error text goes to a record sink only if one is current; otherwise the failure shows
    // just in the return value.
    if (kv::RecordSink* sink = kv::CurrentRecordSink())
      sink->AddErrorInfo(QStringLiteral("电容寿命设计：波纹示意图无法解码（%1），对话框中不显示该图。").arg(error));
    return false;
  }
  QPixmap ink = QPixmap::fromImage(InkOf(picture));
  // Without this ratio the double-size pixmap would be drawn at twice its intended size.
  ink.setDevicePixelRatio(scale);
  Image1->setPixmap(ink);
  // The label is sized in logical pixels, hence the division: a 560 by 258 picture at scale 2
  // takes 280 by 129.
  Image1->resize(picture.size() / scale);
  return true;
}

void TFrmCLife::BtnCalcClick() {
  if (ChkAutoClear->isChecked()) Memo->clear();
  // Every input is converted before anything is logged, so a bad text never leaves a partial input
  // block. The values are later passed by position in a braced list of eleven doubles, where a
  // changed order would compile unnoticed.
  const double p = kv::StrToFloat(EditP->text());
  const double uMax = kv::StrToFloat(EditMaxV->text());
  const double uMin = kv::StrToFloat(EditMinV->text());
  const double frec = kv::StrToFloat(EditFrecit->text());
  const double fMain = kv::StrToFloat(EditFMain->text());
  const double c = kv::StrToFloat(EditC->text());
  const double r = kv::StrToFloat(EditRESR->text());
  const double ta = kv::StrToFloat(EditTa->text());
  const double rth = kv::StrToFloat(EditRth->text());
  const double tMax = kv::StrToFloat(EditTMax->text());
  const double lo = kv::StrToFloat(EditLo->text());

  auto add = [this](const QString& literal, const QString& value) { kv::MemoAddLine(Memo, literal + value); };
  kv::MemoAddLine(Memo, QStringLiteral("*****电容器寿命数据计算输入数据*****"));
  add(QStringLiteral("负载功率P（W）："), kv::FloatToStr(p));
  add(QStringLiteral("输入电压最大值UMax（V）："), kv::FloatToStr(uMax));
  add(QStringLiteral("输入电压最小值UMin（V）："), kv::FloatToStr(uMin));
  add(QStringLiteral("稳压电源频率Frecit（Hz）："), kv::FloatToStr(frec));
  add(QStringLiteral("电网电流频率FMain（Hz）："), kv::FloatToStr(fMain));
  add(QStringLiteral("设计电容容量C（F）："), kv::FloatToStr(c));
  add(QStringLiteral("电容损耗电阻R（Ω）："), kv::FloatToStr(r));
  add(QStringLiteral("电容表面温度Ta（℃）："), kv::FloatToStr(ta));
  add(QStringLiteral("电容热阻Rth："), kv::FloatToStr(rth));
  add(QStringLiteral("电容最大工作温度TMax（℃）："), kv::FloatToStr(tMax));
  add(QStringLiteral("设计电容寿命Lo（h）："), kv::FloatToStr(lo));

  // Computed after the input lines: a faulting step, or a library error box, finds them in place.
  const kv::CapacitorLife life = kv::CapacitorLifeOf({p, uMax, uMin, frec, fMain, c, r, ta, rth, tMax, lo});

  kv::MemoAddLine(Memo, QString());
  kv::MemoAddLine(Memo, QStringLiteral("*********输出数据**********"));
  // One capacitance is shown in three units: 0.0075 F, for instance, equals 7500 uF or 7.5E9 pF.
  add(QStringLiteral("允许最小电容值Cmin（F）："), kv::FloatToStr(life.minCapacitance));
  add(QStringLiteral("允许最小电容值Cmin（uF）："), kv::FloatToStr(life.minCapacitanceMicro));
  add(QStringLiteral("允许最小电容值Cmin（pF）："), kv::FloatToStr(life.minCapacitancePico));
  add(QStringLiteral("电容充电时间Tc（s）："), kv::FloatToStr(life.chargeTime));
  add(QStringLiteral("电容放电时间TDC（s）："), kv::FloatToStr(life.dischargeTime));
  add(QStringLiteral("电容充电电流的峰值Icpeak（A）："), kv::FloatToStr(life.chargePeak));
  add(QStringLiteral("电容充电电流的有效值I_CRMS（A）："), kv::FloatToStr(life.chargeRms));
  add(QStringLiteral("电容放电电流的峰值Idcpeak（A）："), kv::FloatToStr(life.dischargePeak));
  add(QStringLiteral("电容放电电流的有效值I_DCCRMS（A）："), kv::FloatToStr(life.dischargeRms));
  add(QStringLiteral("整流模块后波纹电流I_RMS（A）："), kv::FloatToStr(life.rippleRms));
  add(QStringLiteral("电容器中心点温度（摄氏度）："), kv::FloatToStr(life.coreTemp));
  add(QStringLiteral("电容器实际使用寿命（h）："), kv::FloatToStr(life.life));
  // The closing rule separates this result from the next one when automatic clearing is off.
  kv::MemoAddLine(Memo, QString(41, QLatin1Char('-')));
}

void TFrmCLife::BtnClearClick() { Memo->clear(); }

void TFrmCLife::BitBtn1Click() {
  // Only the memo text is handed over, so edits to the input fields since the last calculation are
  // not reflected in the record.
  kv::RecordMemo(this, QStringLiteral("*****电容器寿命数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
