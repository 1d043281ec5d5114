/*
 * Runs a calculation over a range of values of one input and shows the results as a table and a
 * plot. Recompute reads the controls, has PlanSweep check the range, gets the points from Compute
 * and ends in ShowResults, which rebuilds table and curves for the checked outputs. points_ is the
 * state they share: null means no results, and when set it must belong to the calculation selected
 * in CalcBox. Plot and table follow each other's current row. The output buttons work from what
 * ShowResults last set up.
 */
#include "forms/SweepDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

#include "core/Conversions.h"
#include "core/Errors.h"
#include "forms/PlotWidget.h"
#include "forms/RecordOutput.h"
#include "forms/SweepPrint.h"
#include "forms/SweepTable.h"
#include "forms/SweepTableModel.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/TextFile.h"
#include "platform/Ui.h"

namespace kv {

namespace {

// Up to this many points are computed at once; more go to a worker behind a progress dialog.
constexpr size_t kPointsAtOnce = 20000;

// Proposes a range around the first of text and the input's default that parses to a finite
// number, or around 1 when neither does. The range runs from half to one and a half times the
// value: 2 gives 1 to 3, and -4 gives -2 and -6, which are swapped to keep it ascending.
SweepRange DefaultRange(const CalcInput& input, const QString& text) {
  double value = 1;
  for (const QString& candidate : {text, input.defaultText}) {
    try {
      value = StrToFloat(candidate);
      if (std::isfinite(value)) break;
    } catch (const Exception&) {
    }
    value = 1;
  }
  SweepRange range;
  range.whole = input.whole;
  // Zero has no proportional range, since both ends would be 0.
  if (value == 0) {
    range.from = 0;
    range.to = input.whole ? 10 : 1;
  } else {
    range.from = value * 0.5;
    range.to = value * 1.5;
    if (range.from > range.to) std::swap(range.from, range.to);
  }
  // Whole inputs get whole ends and at most one point per whole number: 7 gives 3.5 to 10.5,
  // widened to 3 to 11 with 9 points, while 1000 gives 500 to 1500 and is held at 101 points. A
  // range narrower than 2 is stretched to 10, so 0.5 ends up as 0 to 10. The minimum is taken as a
  // double, before the cast, so a huge range cannot overflow the int.
  if (input.whole) {
    range.from = std::floor(range.from);
    range.to = std::ceil(range.to);
    if (range.to - range.from < 2) range.to = range.from + 10;
    range.count = static_cast<int>(std::min(101.0, range.to - range.from + 1));
  } else {
    range.count = 101;
  }
  return range;
}

// Writes bytes that are already in their final form, so they go to the sink in one piece with no
// text encoding.
void SaveBytes(const QString& path, const QByteArray& bytes) {
  TextFileSave save(path);
  save.commit([&](const ByteSink& sink) { sink(bytes.constData(), bytes.size()); });
}

}  // namespace

// Turns a button caption into plain text: a bracketed access key goes as a whole, so "计算(&K)"
// becomes "计算", and then a bare & is dropped, so "&Run" becomes "Run". The bracketed form has to
// go first, or "(K)" would be left behind.
QString WithoutMnemonic(const QString& caption) {
  QString text = caption;
  static const QRegularExpression kBracketed(QStringLiteral("\\(&.\\)"));
  text.remove(kBracketed);
  text.remove(QLatin1Char('&'));
  return text;
}

// swept indexes both the calculator's inputs and texts, and texts is also indexed by the other
// inputs a calculation reads, so it needs an entry for each of them. At least one calculation must
// read the swept input, because calculation() takes an entry of calculations_ without a check. The
// signals are connected after the controls are filled, so filling them starts no computation; the
// one call at the end does.
SweepDialog::SweepDialog(const Calculator& calculator, int swept, std::vector<QString> texts, QWidget* parent)
    : QDialog(parent), calculator_(calculator), swept_(swept), texts_(std::move(texts)) {
  setObjectName(QStringLiteral("SweepDialog"));
  const CalcInput& input = calculator_.inputs[swept_];
  setWindowTitle(QStringLiteral("参数扫描 - %1 - %2").arg(calculator_.title, LabelName(input.caption)));
  setFont(SongFont(12));
  setSizeGripEnabled(true);

  // Rows of CalcBox are positions in calculations_, not in the calculator's own list: when
  // calculations 0 and 2 read the input, row 1 means calculation 2.
  for (size_t i = 0; i < calculator_.calculations.size(); ++i)
    if (calculator_.calculations[i].Reads(swept_)) calculations_.push_back(static_cast<int>(i));

  range_ = DefaultRange(input, texts_[swept_]);

  auto* settings = new QGridLayout;
  CalcBox = new QComboBox(this);
  CalcBox->setObjectName(QStringLiteral("CalcBox"));
  for (int c : calculations_) CalcBox->addItem(WithoutMnemonic(calculator_.calculations[c].button));
  CalcBox->setEnabled(calculations_.size() > 1);
  auto* calcLabel = new QLabel(QStringLiteral("计算(&K)："), this);
  calcLabel->setBuddy(CalcBox);
  EditFrom = new QLineEdit(FloatToStr(range_.from), this);
  EditFrom->setMinimumWidth(150);
  EditFrom->setObjectName(QStringLiteral("EditFrom"));
  auto* fromLabel = new QLabel(QStringLiteral("起点(&F)："), this);
  fromLabel->setBuddy(EditFrom);
  EditTo = new QLineEdit(FloatToStr(range_.to), this);
  EditTo->setMinimumWidth(150);
  EditTo->setObjectName(QStringLiteral("EditTo"));
  auto* toLabel = new QLabel(QStringLiteral("终点(&T)："), this);
  toLabel->setBuddy(EditTo);
  SpinCount = new QSpinBox(this);
  SpinCount->setObjectName(QStringLiteral("SpinCount"));
  SpinCount->setRange(kMinSweepPoints, kMaxSweepPoints);
  SpinCount->setValue(range_.count);
  SpinCount->setKeyboardTracking(false);
  auto* countLabel = new QLabel(QStringLiteral("点数(&N)："), this);
  countLabel->setBuddy(SpinCount);
  RadioLinear = new QRadioButton(QStringLiteral("线性间隔(&L)"), this);
  RadioLinear->setObjectName(QStringLiteral("RadioLinear"));
  RadioLinear->setChecked(true);
  RadioLog = new QRadioButton(QStringLiteral("对数间隔(&G)"), this);
  RadioLog->setObjectName(QStringLiteral("RadioLog"));
  ChkLogY = new QCheckBox(QStringLiteral("纵轴取对数(&Y)"), this);
  ChkLogY->setObjectName(QStringLiteral("ChkLogY"));
  BtnRun = new QPushButton(QStringLiteral("计算(&R)"), this);
  BtnRun->setObjectName(QStringLiteral("BtnRun"));

  settings->addWidget(calcLabel, 0, 0);
  settings->addWidget(CalcBox, 0, 1);
  settings->addWidget(fromLabel, 0, 2);
  settings->addWidget(EditFrom, 0, 3);
  settings->addWidget(toLabel, 0, 4);
  settings->addWidget(EditTo, 0, 5);
  settings->addWidget(countLabel, 0, 6);
  settings->addWidget(SpinCount, 0, 7);
  settings->addWidget(RadioLinear, 1, 1);
  settings->addWidget(RadioLog, 1, 3);
  settings->addWidget(ChkLogY, 1, 5);
  settings->addWidget(BtnRun, 1, 7);
  settings->setColumnStretch(8, 1);

  OutputList = new QListWidget(this);
  OutputList->setObjectName(QStringLiteral("OutputList"));
  OutputList->setMinimumWidth(160);
  model_ = new SweepTableModel(this);
  Table = new QTableView(this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setModel(model_);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Measuring a limited number of rows keeps resizeColumnsToContents quick on a long sweep.
  Table->horizontalHeader()->setResizeContentsPrecision(200);
  Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
  Plot = new PlotWidget(this);
  Plot->setObjectName(QStringLiteral("Plot"));
  Plot->setAccessibleName(QStringLiteral("扫描结果曲线图"));
  Table->setAccessibleName(QStringLiteral("扫描结果表"));

  auto* outputsBox = new QWidget(this);
  auto* outputsLayout = new QVBoxLayout(outputsBox);
  outputsLayout->setContentsMargins(0, 0, 0, 0);
  auto* outputsLabel = new QLabel(QStringLiteral("显示的结果(&O)："), outputsBox);
  outputsLabel->setBuddy(OutputList);
  outputsLayout->addWidget(outputsLabel);
  outputsLayout->addWidget(OutputList);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(outputsBox);
  splitter->addWidget(Table);
  splitter->addWidget(Plot);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 2);
  splitter->setStretchFactor(2, 3);
  splitter->setSizes({180, 380, 520});

  Status = new QLabel(this);
  Status->setObjectName(QStringLiteral("Status"));
  BtnRecord = new QPushButton(QStringLiteral("输出到记录窗口(&W)"), this);
  BtnRecord->setObjectName(QStringLiteral("BtnRecord"));
  BtnCopy = new QPushButton(QStringLiteral("复制(&C)"), this);
  BtnCopy->setObjectName(QStringLiteral("BtnCopy"));
  BtnCsv = new QPushButton(QStringLiteral("保存为CSV(&S)…"), this);
  BtnCsv->setObjectName(QStringLiteral("BtnCsv"));
  BtnPicture = new QPushButton(QStringLiteral("保存图片(&I)…"), this);
  BtnPicture->setObjectName(QStringLiteral("BtnPicture"));
  BtnPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
  BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
  BtnClose = new QPushButton(QStringLiteral("关闭"), this);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Status, 1);
  for (QPushButton* button : {BtnRecord, BtnCopy, BtnCsv, BtnPicture, BtnPrint, BtnClose}) {
    // An auto-default button could be clicked by Return pressed in a line edit, where Return is
    // meant to recompute.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  BtnRun->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(settings);
  layout->addWidget(splitter, 1);
  layout->addLayout(buttons);
  resize(1100, 620);

  FillOutputs();

  // The outputs belong to the calculation, so the list is refilled before Recompute shows results
  // with it.
  connect(CalcBox, &QComboBox::currentIndexChanged, this, [this] {
    FillOutputs();
    RunHandler([this] { Recompute(); });
  });
  Connect(BtnRun, &QPushButton::clicked, this, &SweepDialog::Recompute);
  Connect(EditFrom, &QLineEdit::returnPressed, this, &SweepDialog::Recompute);
  Connect(EditTo, &QLineEdit::returnPressed, this, &SweepDialog::Recompute);
  Connect(SpinCount, &QSpinBox::editingFinished, this, &SweepDialog::Recompute);
  // toggled comes for both directions, so choosing RadioLinear recomputes through this connection
  // as well.
  Connect(RadioLog, &QRadioButton::toggled, this, &SweepDialog::Recompute);
  // The logarithmic y axis and the choice of outputs change only the display, so the points
  // already computed are shown again without a new sweep.
  connect(ChkLogY, &QCheckBox::toggled, this, [this] { ShowResults(); });
  connect(OutputList, &QListWidget::itemChanged, this, [this] { ShowResults(); });
  // Moving the table's current row calls Plot->setCurrent with the index the plot already has,
  // which returns at once; the two connections therefore do not chase each other.
  connect(Plot, &PlotWidget::currentChanged, this, [this](int index) {
    const QModelIndex cell = model_->index(index, 0);
    Table->setCurrentIndex(cell);
    Table->scrollTo(cell);
  });
  connect(Table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { Plot->setCurrent(current.isValid() ? current.row() : -1); });
  Connect(BtnRecord, &QPushButton::clicked, this, &SweepDialog::RecordClick);
  Connect(BtnCopy, &QPushButton::clicked, this, &SweepDialog::CopyClick);
  Connect(BtnCsv, &QPushButton::clicked, this, &SweepDialog::CsvClick);
  Connect(BtnPicture, &QPushButton::clicked, this, &SweepDialog::PictureClick);
  Connect(BtnPrint, &QPushButton::clicked, this, &SweepDialog::PrintClick);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);

  RunHandler([this] { Recompute(); });
}

SweepDialog::~SweepDialog() = default;

// A combo box without a selection reports -1, which is treated as the first row.
const Calculation& SweepDialog::calculation() const {
  const int chosen = std::max(0, CalcBox->currentIndex());
  return calculator_.calculations[calculations_[chosen]];
}

// Refills the list with the selected calculation's outputs, in their order, so that a row number
// is also the index into calc.outputs. Only the last output starts checked.
void SweepDialog::FillOutputs() {
  // Without the blocker each new item would run ShowResults through itemChanged, while points_ may
  // still hold the outputs of the calculation selected before.
  const QSignalBlocker quiet(OutputList);
  OutputList->clear();
  const Calculation& calc = calculation();
  for (size_t i = 0; i < calc.outputs.size(); ++i) {
    auto* item = new QListWidgetItem(LabelName(calc.outputs[i].label), OutputList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(i + 1 == calc.outputs.size() ? Qt::Checked : Qt::Unchecked);
  }
}

std::vector<int> SweepDialog::chosenOutputs() const {
  std::vector<int> chosen;
  for (int i = 0; i < OutputList->count(); ++i)
    if (OutputList->item(i)->checkState() == Qt::Checked) chosen.push_back(i);
  return chosen;
}

// The static empty vector lets callers take a reference even when there are no results.
const std::vector<SweepPoint>& SweepDialog::points() const {
  static const std::vector<SweepPoint> kNone;
  return points_ ? *points_ : kNone;
}

const SweepTable& SweepDialog::table() const { return model_->table(); }

// Computes the points for values, on the calling thread for a small sweep and otherwise on a
// worker while this thread drives the progress display. After a cancel, canceled is true and the
// result holds what RunSweep returned up to then. An exception from the worker is thrown again
// here, so callers see the same failure either way.
std::vector<SweepPoint> SweepDialog::Compute(const std::vector<double>& values, bool* canceled) {
  *canceled = false;
  const Calculation& calc = calculation();
  if (values.size() <= kPointsAtOnce) return RunSweep(calc, swept_, texts_, values);

  SweepProgress shared;
  std::atomic<bool> finished{false};
  std::vector<SweepPoint> result;
  std::exception_ptr failure;
  // The worker uses calc, texts_ and values by reference and without a lock, so they must stay
  // unchanged until join.
  std::thread worker([&] {
    try {
      result = RunSweep(calc, swept_, texts_, values, &shared);
    } catch (...) {
      // An exception leaving the thread function would end the program, so it is carried over to
      // the calling thread. result and failure are read only after join.
      failure = std::current_exception();
    }
    finished.store(true);
  });
  {
    ProgressRequest request;
    request.owner = this;
    request.caption = windowTitle();
    request.label = QStringLiteral("正在计算%1个点……").arg(values.size());
    request.cancelText = QStringLiteral("取消");
    request.maximum = static_cast<int>(values.size());
    request.minimumDurationMs = 300;
    // The count can reach the maximum shortly before the worker sets finished, and the display
    // must not reset in between.
    request.resetAtMaximum = false;
    request.objectName = QStringLiteral("SweepProgress");
    const std::unique_ptr<Progress> progress = Ui().progress(request);
    for (;;) {
      progress->setValue(shared.done.load());
      // A cancel is only a request: the loop goes on until the worker itself reports that it has
      // finished.
      if (progress->wasCanceled()) shared.cancel.store(true);
      if (finished.load()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
  *canceled = shared.cancel.load();
  return result;
}

void SweepDialog::Recompute() {
  // The old points go before anything is read or shown. After a change in CalcBox, calculation()
  // is already the new one, and ShowResults would index the old points with its outputs. It also
  // means that a bad number or a refused range leaves an empty table and plot beside the message,
  // not results that no longer match the controls.
  points_.reset();
  ShowResults();
  SweepRange range = range_;
  range.count = SpinCount->value();
  range.spacing = RadioLog->isChecked() ? Spacing::Logarithmic : Spacing::Linear;
  try {
    range.from = StrToFloat(EditFrom->text());
    range.to = StrToFloat(EditTo->text());
  } catch (const Exception& error) {
    Status->setText(error.message());
    return;
  }
  const SweepPlan plan = PlanSweep(range);
  if (!plan.refusal.isEmpty()) {
    Status->setText(plan.refusal);
    return;
  }
  // Stored only once the plan is accepted, since ShowResults and DescriptionLines take the spacing
  // and the ends from range_. If Compute throws, points_ stays null.
  range_ = range;
  bool canceled = false;
  points_ = std::make_shared<const std::vector<SweepPoint>>(Compute(plan.values, &canceled));
  int failed = 0;
  for (const SweepPoint& point : *points_) failed += point.failed() ? 1 : 0;
  QString status = QStringLiteral("共%1点").arg(points_->size());
  if (failed > 0) status += QStringLiteral("，其中%1点出错").arg(failed);
  // The rest is counted against the plan: 50000 values planned and 12000 points returned leave
  // 38000.
  if (canceled) status += QStringLiteral("（已取消，其余%1点未计算）").arg(plan.values.size() - points_->size());
  Status->setText(status);
  ShowResults();
}

// Rebuilds the table and the plot from points_ and the checked outputs, or empties both when there
// are no points. It computes nothing, so it can run after each change of the display.
void SweepDialog::ShowResults() {
  const Calculation& calc = calculation();
  const std::vector<int> outputs = chosenOutputs();
  // Read first, because replacing the table or the data can lose the current point; it is put back
  // at the end if its row still exists. Recompute empties the plot beforehand, so a new sweep
  // starts without a current point.
  const int row = Plot->current();
  if (!points_) {
    model_->setTable(SweepTable());
    Plot->setData(PlotData());
    return;
  }
  model_->setTable(SweepTable(calculator_, calc, swept_, points_, outputs));
  Table->resizeColumnsToContents();

  PlotData data;
  data.xTitle = LabelName(calculator_.inputs[swept_].caption);
  // Taken from the range that was computed, not from the radio button, so the axis fits the
  // points.
  data.xLog = range_.spacing == Spacing::Logarithmic;
  data.yLog = ChkLogY->isChecked();
  data.x.reserve(points_->size());
  for (const SweepPoint& point : *points_) data.x.push_back(point.input);
  for (int output : outputs) {
    PlotCurve curve;
    curve.name = LabelName(calc.outputs[output].label);
    curve.unit = calc.outputs[output].unit;
    curve.y.reserve(points_->size());
    // A failed point becomes NaN, which the plot draws as a gap; skipping it would shift the later
    // values against data.x.
    for (const SweepPoint& point : *points_)
      curve.y.push_back(point.failed() ? std::numeric_limits<double>::quiet_NaN()
                                       : static_cast<double>(point.outputs[output]));
    // The lambda holds its own share of the points, so the plot can still write its values after
    // points_ is reset. It formats the computed output itself rather than the double used for
    // drawing, and gives the error text for a failed point.
    curve.text = [points = points_, output](int index) {
      const SweepPoint& point = (*points)[index];
      return point.failed() ? point.error : FloatToStr(point.outputs[output]);
    };
    data.curves.push_back(std::move(curve));
  }
  Plot->setData(std::move(data));
  if (row >= 0 && row < model_->rowCount()) {
    Plot->setCurrent(row);
    Table->setCurrentIndex(model_->index(row, 0));
  }
}

// Paints the plot at size in its usual coordinates onto size × ratio pixels: 500 × 400 with ratio
// 2 gives an image of 1000 × 800. The ratio is set before painting, and the image is passed to
// FramePlot so that text is measured for it and not for the screen. The final -1 leaves the
// current point out.
QImage SweepDialog::PlotImage(QSize size, qreal ratio) const {
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter painter(&image);
  const QRectF area(QPointF(0, 0), QSizeF(size));
  PaintPlot(painter, Plot->data(), FramePlot(Plot->data(), area, Plot->font(), &image), Plot->font(), -1);
  return image;
}

// Describes the sweep for the record and the printout. The number of points is the number
// computed, which after a cancel is smaller than the one asked for.
QStringList SweepDialog::DescriptionLines() const {
  const CalcInput& input = calculator_.inputs[swept_];
  QStringList lines;
  lines << QStringLiteral("扫描项：%1，从%2到%3，%4点，%5")
               .arg(LabelName(input.caption), FloatToStr(range_.from), FloatToStr(range_.to))
               .arg(points().size())
               .arg(range_.spacing == Spacing::Logarithmic ? QStringLiteral("对数间隔") : QStringLiteral("线性间隔"));
  lines << QStringLiteral("计算：") + WithoutMnemonic(calculation().button);
  lines << QStringLiteral("固定输入：");
  // Only inputs this calculation reads are listed, without the swept one, whose text is not the
  // value used. The texts are those the dialog was opened with.
  for (int read : calculation().reads) {
    if (read == swept_) continue;
    const CalcInput& fixed = calculator_.inputs[read];
    lines << QStringLiteral("  ") + (fixed.label.isEmpty() ? fixed.caption : fixed.label) + texts_[read];
  }
  return lines;
}

// Success closes this dialog, as RecordOutput accepts it; without a record window a message
// appears and the dialog stays open.
void SweepDialog::RecordClick() {
  QStringList items = DescriptionLines();
  items << QString() << AlignedLines(table());
  RecordOutput(this, QStringLiteral("*****参数扫描：%1*****").arg(calculator_.title), items,
               NoRecordWindow::Message);
}

void SweepDialog::CopyClick() { QApplication::clipboard()->setText(TabSeparatedText(table())); }

void SweepDialog::CsvClick() {
  FileDialogRequest request;
  request.parent = this;
  request.defaultExt = QStringLiteral("csv");
  request.filter = QStringLiteral("CSV文件(*.csv)|*.csv|所有文件(*.*)|*.*");
  request.initialPath = csvPath_;
  request.title = QStringLiteral("保存为CSV");
  const std::optional<QString> path = Ui().saveFileName(request);
  if (!path) return;
  // Remembered before writing, so the same path is offered again even if the save fails.
  csvPath_ = *path;
  SaveBytes(*path, CsvBytes(table()));
}

void SweepDialog::PictureClick() {
  FileDialogRequest request;
  request.parent = this;
  request.defaultExt = QStringLiteral("png");
  request.filter = QStringLiteral("PNG图片(*.png)|*.png");
  request.initialPath = picturePath_;
  request.title = QStringLiteral("保存图片");
  const std::optional<QString> path = Ui().saveFileName(request);
  if (!path) return;
  picturePath_ = *path;
  // The picture is encoded in memory first, and the file is written from the finished bytes.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // Twice the pixels of the screen: sharp on a scaled screen and in a document.
  PlotImage(Plot->size(), 2).save(&buffer, "PNG");
  SaveBytes(*path, png);
}

// Prints the curves and rows now shown, so the checked outputs decide what appears. With no
// default printer it throws before PrintSweep is called.
void SweepDialog::PrintClick() {
  std::unique_ptr<PrinterDevice> printer = Ui().defaultPrinter();
  if (!printer) throw EPrinter(QStringLiteral("There is no default printer currently selected"));
  PrintSweep(*printer, QStringLiteral("参数扫描：%1").arg(calculator_.title), DescriptionLines(), Plot->data(),
             table());
}

}  // namespace kv
