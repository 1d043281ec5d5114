/*
 * Builds a dialog for a smoothing capacitor with generated input fields, a ripple figure and a
 * result memo. A calculate click reads the fields, prints them, runs the compute function of the
 * shared description and prints each result beside its output label, so the formulas are not found
 * here. The figure is loaded while the dialog is built, and a picture that cannot be decoded does
 * not stop the dialog from opening. The save button hands the memo to the record output.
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

#include "forms/CalculatorFields.h"
#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "forms/RecordSink.h"
#include "forms/SweepOffer.h"
#include "platform/Application.h"
#include "core/Conversions.h"
#include "core/formulas/ElectronicsCalculator.h"
#include "platform/JpegImage.h"
#include "platform/Memo.h"

TFrmCLife* FrmCLife = nullptr;

namespace {

// The figure is black line art on white; drawn transparent, its ink keeps only the darkness.
QImage InkOf(const QImage& picture) {
  // The fixed 32-bit format is what allows a scan line to be treated as QRgb values below. Writing
  // to the lines detaches the copy, so the caller's picture is unchanged.
  QImage ink = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < ink.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(ink.scanLine(y));
    // Alpha is the darkness of the pixel: white (gray 255) becomes fully transparent, black (gray
    // 0) fully opaque, and a gray of 200 becomes black with alpha 55.
    for (int x = 0; x < ink.width(); ++x) line[x] = qRgba(0, 0, 0, 255 - qGray(line[x]));
  }
  return ink;
}

QByteArray ReadResource(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives an empty array; the failure is not reported here but left
  // to the decoding step.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TFrmCLife::TFrmCLife(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmCLife"));
  setWindowTitle(QStringLiteral("电容寿命设计"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("设计参数输入区"), {8, 6, 361, 465});
  Image1 = kv::AddLabel(GroupBox1, "Image1", QString(), {40, 20, 280, 129});

  const kv::Calculator& calculator = kv::CapacitorLifeCalculator();
  const int below = kv::AddInputFields(GroupBox1, {12, 152, 166, 108, 3, 16}, 158, 25, calculator);
  const auto field = [this](const char* name) { return findChild<QLineEdit*>(QLatin1String(name)); };
  EditP = field("EditP");
  EditMaxV = field("EditMaxV");
  EditMinV = field("EditMinV");
  EditFrecit = field("EditFrecit");
  EditFMain = field("EditFMain");
  EditC = field("EditC");
  EditRESR = field("EditRESR");
  EditTa = field("EditTa");
  EditRth = field("EditRth");
  EditTMax = field("EditTMax");
  EditLo = field("EditLo");
  // The row height must equal the 25 passed to AddInputFields; only then does the calculate button
  // line up with the last input field.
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
  kv::OfferSweep(this, calculator);

  // The figure drawn with twice the pixels for scaled screens: a 1× one blown up is soft.
  const int scale = qApp->devicePixelRatio() > 1.0 ? 2 : 1;
  // File and scale must be chosen together: a device ratio of 1.5 gives scale 2 and the @2x
  // picture, which LoadRippleFigure then shows at half its pixel size.
  LoadRippleFigure(ReadResource(scale == 2 ? QStringLiteral(":/resources/ripple@2x.jpg")
                                           : QStringLiteral(":/resources/ripple.jpg")),
                   scale);
  FinishDesign(784, 510);
}

bool TFrmCLife::LoadRippleFigure(const QByteArray& jpeg, int scale) {
  QString error;
  const QImage picture = kv::DecodeJpeg(jpeg, &error);
  if (picture.isNull()) {
    // Removes a figure shown by an earlier call, so that false always goes with an empty label.
    // Without a record sink the failure is told by the return value alone.
    Image1->clear();
    if (kv::RecordSink* sink = kv::CurrentRecordSink())
      sink->AddErrorInfo(QStringLiteral("电容寿命设计：波纹示意图无法解码（%1），对话框中不显示该图。").arg(error));
    return false;
  }
  QPixmap ink = QPixmap::fromImage(InkOf(picture));
  ink.setDevicePixelRatio(scale);
  Image1->setPixmap(ink);
  // The label takes the size in dialog pixels: a picture of 560 by 258 at scale 2 gives 280 by
  // 129. The scale must not be zero.
  Image1->resize(picture.size() / scale);
  return true;
}

void TFrmCLife::BtnCalcClick() {
  // Clearing comes before the conversion, so with the box ticked a field that does not convert
  // leaves an empty memo.
  if (ChkAutoClear->isChecked()) Memo->clear();
  const kv::Calculator& calculator = kv::CapacitorLifeCalculator();
  const kv::Calculation& life = calculator.calculations.front();
  const std::vector<double> inputs = kv::ReadInputs(this, calculator, life);

  kv::MemoAddLine(Memo, QStringLiteral("*****电容器寿命数据计算输入数据*****"));
  // The values are looked up by the input's position in the description, not by its place in the
  // reads list.
  for (int read : life.reads) kv::MemoAddLine(Memo, calculator.inputs[read].label + kv::FloatToStr(inputs[read]));

  // Computed after the input lines: a faulting step, or a library error box, finds them in place.
  const std::vector<long double> results = life.compute(inputs);

  kv::MemoAddLine(Memo, QString());
  kv::MemoAddLine(Memo, QStringLiteral("*********输出数据**********"));
  // Results and outputs are paired by index, so compute must not return more values than there are
  // output labels.
  for (size_t i = 0; i < results.size(); ++i) kv::MemoAddLine(Memo, life.outputs[i].label + kv::FloatToStr(results[i]));
  // Closes the block, which keeps successive runs apart when automatic clearing is off.
  kv::MemoAddLine(Memo, QString(41, QLatin1Char('-')));
}

void TFrmCLife::BtnClearClick() { Memo->clear(); }

void TFrmCLife::BitBtn1Click() {
  kv::RecordMemo(this, QStringLiteral("*****电容器寿命数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
