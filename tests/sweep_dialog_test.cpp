// The sweep dialog over the capacitor's fields: opened from a field with F8 or its context
// menu, its default range, what leaves it (record, clipboard, CSV, picture, printer), the
// refusals it shows, and the table following the plot's point and back.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "calc/electronics/UFrmCLife.h"
#include "core/formulas/ElectronicsCalculator.h"
#include "forms/PlotWidget.h"
#include "forms/RecordOutput.h"
#include "forms/SweepDialog.h"
#include "forms/SweepOffer.h"
#include "forms/SweepTable.h"
#include "platform/Application.h"
#include "platform/QtPrinter.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// The texts come in the order of the calculator's inputs, the order InputIndex counts in, so the
// sweep can match a text to its input by index. The swept field's own text is included.
std::vector<QString> FieldTexts() {
  std::vector<QString> texts;
  for (const kv::CalcInput& input : kv::CapacitorLifeCalculator().inputs)
    texts.push_back(FrmCLife->findChild<QLineEdit*>(input.field)->text());
  return texts;
}

// A sweep of the surface temperature over 40, 60, 80, 100, 120, showing the life.
std::unique_ptr<kv::SweepDialog> TemperatureSweep() {
  // The range is the dialog's default, half the field's value to either side: 80 gives 40 to 120,
  // and five points lie 20 apart. Setting the count does not fill the table by the time it
  // returns, so Recompute is called here and callers find the points ready.
  const kv::Calculator& calc = kv::CapacitorLifeCalculator();
  auto sweep = std::make_unique<kv::SweepDialog>(calc, calc.InputIndex("EditTa"), FieldTexts(), FrmCLife);
  sweep->SpinCount->setValue(5);
  sweep->Recompute();
  return sweep;
}

class SweepDialogTest : public AppTest {};

}  // namespace

TEST_F(SweepDialogTest, F8AndTheContextMenuOpenItOverTheField) {
  // The menu is built but not opened, which would block. It owns its actions, so it has to outlive
  // the checks on them.
  const std::unique_ptr<QMenu> menu = kv::SweepFieldMenu(FrmCLife->EditTa);
  const QList<QAction*> actions = menu->actions();
  ASSERT_FALSE(actions.isEmpty());
  EXPECT_EQ(actions.back()->text(), "扫描此项(&W)…");
  EXPECT_EQ(actions.back()->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_EQ(FrmCLife->EditTa->contextMenuPolicy(), Qt::CustomContextMenu);

  // With 70 in the field, half of it is 35, so the default range must run from 35 to 105.
  FrmCLife->EditTa->setText("70");
  FrmCLife->show();
  FrmCLife->activateWindow();
  FrmCLife->EditTa->setFocus();
  QApplication::processEvents();
  QString title, from, to;
  int rows = 0;
  // Registered before the key press, because keyClick does not return while the dialog is open.
  // The values are copied out for checking afterwards. A failed ASSERT here leaves just the
  // lambda, and the checks below then fail on the empty copies.
  kvtest::WhenModal([&](QWidget* modal) {
    auto* sweep = qobject_cast<kv::SweepDialog*>(modal);
    ASSERT_NE(sweep, nullptr);
    title = sweep->windowTitle();
    from = sweep->EditFrom->text();
    to = sweep->EditTo->text();
    rows = sweep->Table->model()->rowCount();
  });
  QTest::keyClick(FrmCLife->EditTa, Qt::Key_F8);
  EXPECT_EQ(title, "参数扫描 - 电容寿命设计 - 电容表面温度Ta(·C)");
  EXPECT_EQ(from, "35");  // the field's value ± half of it
  EXPECT_EQ(to, "105");
  // The default count, 101 points, splits the range into 100 equal steps, here of 0.7.
  EXPECT_EQ(rows, 101);
  FrmCLife->hide();
}

TEST_F(SweepDialogTest, RecordCopyAndCsvCarryTheSameTable) {
  const auto sweep = TemperatureSweep();
  // One list serves the clipboard and the CSV check, so the two cannot drift apart. The rows end
  // in a tab because the remark column is empty. The life halves with every 10 degrees: from 40 to
  // 60 it falls to a quarter.
  const QStringList expected = {"电容表面温度Ta(·C)\t电容器实际使用寿命（h）\t说明",
                                "40\t204506090.610982\t", "60\t51126522.6527455\t",
                                "80\t12781630.6631864\t", "100\t3195407.66579659\t", "120\t798851.916449148\t"};
  EXPECT_EQ(sweep->Status->text(), "共5点");

  sweep->CopyClick();
  EXPECT_EQ(QApplication::clipboard()->text(), expected.join('\n') + '\n');

  QTemporaryDir dir;
  const QString path = dir.filePath("life.csv");
  // The answer must be queued before the click: with an empty queue the fake dialog counts as
  // cancelled and no file is written.
  ui.saveAnswers.push_back(path);
  sweep->CsvClick();
  QFile csv(path);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray bytes = csv.readAll();
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // Skips the three bytes of the UTF-8 byte order mark. Swapping tabs for commas is enough to get
  // the CSV text, since no cell here holds a comma or a quote that would need quoting.
  QString text = QString::fromUtf8(bytes.mid(3));
  EXPECT_EQ(text, QString(expected.join("\r\n") + "\r\n").replace('\t', ','));
  EXPECT_EQ(ui.saveRequests.back().defaultExt, "csv");

  // The record: one record, appended whole, with the swept and the fixed inputs.
  sweep->RecordClick();
  const QStringList lines = RecordText().split('\n');
  ASSERT_GE(lines.size(), 22);
  EXPECT_EQ(lines[0], "*****参数扫描：电容寿命设计*****");
  EXPECT_EQ(lines[1], "扫描项：电容表面温度Ta(·C)，从40到120，5点，线性间隔");
  EXPECT_EQ(lines[2], "计算：计算");
  EXPECT_EQ(lines[3], "固定输入：");
  EXPECT_EQ(lines[4], "  负载功率P（W）：1.0");
  EXPECT_EQ(lines[13], "  设计电容寿命Lo（h）：1E6");
  EXPECT_EQ(lines[14], "");
  EXPECT_EQ(lines[15], "电容表面温度Ta(·C)  电容器实际使用寿命（h）  说明");
  // Columns are padded with spaces for a fixed-width view. A Chinese character counts as two, so
  // the first heading takes 18 places and, with a gap of two, the values start at place 20. The
  // empty remark leaves no trailing spaces.
  EXPECT_EQ(lines[16], "40                  204506090.610982");
  EXPECT_EQ(lines[20], "120                 798851.916449148");
  EXPECT_EQ(lines[21], kv::Separator());
  // Writing the record accepts the dialog, which is why the copy and the CSV are tried first.
  EXPECT_EQ(sweep->result(), QDialog::Accepted);
}

TEST_F(SweepDialogTest, WithoutARecordWindowItSaysSoAndStaysOpen) {
  // Has to come before RecordClick, which would otherwise find a window to write to.
  kvtest::CloseAllRecordWindows();
  const auto sweep = TemperatureSweep();
  sweep->RecordClick();
  EXPECT_EQ(ui.texts(), QStringList{"找不到可以输出文本的记录窗口！请打开或者新建一个记录窗口！"});
  EXPECT_NE(sweep->result(), QDialog::Accepted);
}

TEST_F(SweepDialogTest, RefusalsAndErrorPointsAreShownNotBoxed) {
  const kv::Calculator& calc = kv::CapacitorLifeCalculator();
  kv::SweepDialog sweep(calc, calc.InputIndex("EditFrecit"), FieldTexts());
  // Four linear points from 0 to 300 are 0, 100, 200 and 300. The zero is what the logarithmic
  // spacing must refuse and what makes the linear sweep divide by zero.
  sweep.EditFrom->setText("0");
  sweep.EditTo->setText("300");
  sweep.SpinCount->setValue(4);
  sweep.RadioLog->setChecked(true);  // recomputes
  EXPECT_EQ(sweep.Status->text(), "对数间隔的起点和终点都必须大于0。");
  EXPECT_TRUE(sweep.points().empty());
  sweep.RadioLinear->setChecked(true);
  sweep.Recompute();
  ASSERT_EQ(sweep.points().size(), 4u);
  // Just the point at 0 counts as failed. The one at 300 has a result, INF, and the mathematics
  // library's reports are remarks on it, not an error.
  EXPECT_EQ(sweep.Status->text(), "共4点，其中1点出错");
  EXPECT_EQ(sweep.table().row(0), QStringList({"0", "", "Floating point division by zero"}));
  EXPECT_EQ(sweep.table().row(3), QStringList({"300", "INF", "sqrt: DOMAIN error；pow: OVERFLOW error"}));
  EXPECT_TRUE(ui.boxes.empty());
  sweep.EditFrom->setText("abc");
  sweep.Recompute();
  EXPECT_EQ(sweep.Status->text(), "'abc' is not a valid floating point value");
}

TEST_F(SweepDialogTest, TheTableRowFollowsThePlotsPointAndBack) {
  const auto sweep = TemperatureSweep();
  sweep->show();
  sweep->Plot->setFocus();
  // End goes to the last of the five points, index 4, and Left one back. The table must follow
  // both moves.
  QTest::keyClick(sweep->Plot, Qt::Key_End);
  EXPECT_EQ(sweep->Table->currentIndex().row(), 4);
  QTest::keyClick(sweep->Plot, Qt::Key_Left);
  EXPECT_EQ(sweep->Table->currentIndex().row(), 3);
  sweep->Table->setCurrentIndex(sweep->Table->model()->index(1, 0));
  EXPECT_EQ(sweep->Plot->current(), 1);
  // Choosing a second output of another unit keeps the point and adds a right axis.
  sweep->OutputList->item(10)->setCheckState(Qt::Checked);  // the core temperature, ℃
  EXPECT_EQ(sweep->Plot->current(), 1);
  // One entry per shown output: the first uses axis 0, the second axis 1. The new output's column
  // stands before the life's although it was chosen later, as columns keep the order of the list.
  EXPECT_EQ(sweep->Plot->frame().axisOf, std::vector<int>({0, 1}));
  EXPECT_EQ(sweep->table().headings(),
            QStringList({"电容表面温度Ta(·C)", "电容器中心点温度（摄氏度）", "电容器实际使用寿命（h）", "说明"}));
}

TEST_F(SweepDialogTest, PictureAndPrint) {
  const auto sweep = TemperatureSweep();
  // The plot gets its size from the layout once the dialog is shown and the events have run. The
  // picture is measured against that size: a plot of 500 by 300 must give 1000 by 600.
  sweep->resize(1000, 600);
  sweep->show();
  QApplication::processEvents();
  QTemporaryDir dir;
  ui.saveAnswers.push_back(dir.filePath("life.png"));
  sweep->PictureClick();
  const QImage picture(dir.filePath("life.png"));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), sweep->Plot->size() * 2);

  // Line height 100, page height 6000 and page width 4800. For a picture, the log's x is the right
  // edge of what was drawn, hence the comparison with the width below.
  ui.useRecordingPrinter(100, 6000, 4800);
  sweep->PrintClick();
  ASSERT_FALSE(ui.printLog.empty());
  EXPECT_EQ(ui.printLog.front().kind, kvtest::PrintCall::Title);
  EXPECT_EQ(ui.printLog.front().text, "参数扫描：电容寿命设计");
  int pictures = 0;
  for (const kvtest::PrintCall& call : ui.printLog)
    if (call.kind == kvtest::PrintCall::Picture) {
      ++pictures;
      EXPECT_LE(call.x, 4800);  // within the page's width
    }
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(ui.printLog.back().kind, kvtest::PrintCall::End);

  // No printer: the platform's error, in the application error box.
  ui.printer = nullptr;
  // PrintClick lets the error out as an exception. RunHandler catches it and shows the box, as for
  // a click in the program; called directly, it would end the test.
  kv::RunHandler([&] { sweep->PrintClick(); });
  EXPECT_EQ(ui.texts().back(), "There is no default printer currently selected.");
}

TEST_F(SweepDialogTest, ManyPointsRunOnAWorkerThatCanBeCancelled) {
  const kv::Calculator& calc = kv::CapacitorLifeCalculator();
  kv::SweepDialog sweep(calc, calc.InputIndex("EditTa"), FieldTexts());
  sweep.SpinCount->setValue(30000);
  sweep.Recompute();
  // Exactly one progress also shows that setting the count did not start a run of its own.
  ASSERT_EQ(ui.progresses.size(), 1u);
  EXPECT_EQ(ui.progresses[0]->request.objectName, "SweepProgress");
  EXPECT_EQ(ui.progresses[0]->request.maximum, 30000);
  EXPECT_EQ(ui.progresses[0]->values.back(), 30000);
  // Recompute returns after the run has ended and its progress is destroyed, so the points can be
  // read at once.
  EXPECT_FALSE(ui.progresses[0]->open);
  EXPECT_EQ(sweep.points().size(), 30000u);
  EXPECT_EQ(sweep.table().cell(29999, 1), "798851.916449148");  // the life at 120 ℃, as at 5 points

  // Cancelled at once: the points computed so far, and the status says how many are missing.
  ui.cancelAtStep = 1;
  sweep.SpinCount->setValue(kv::kMaxSweepPoints);
  sweep.Recompute();
  ASSERT_EQ(ui.progresses.size(), 2u);
  // How far the worker gets before it notices the cancel depends on timing. So no number is
  // expected, just that points are missing and that the status and the table agree with the points
  // kept.
  const size_t done = sweep.points().size();
  EXPECT_LT(done, size_t(kv::kMaxSweepPoints));
  EXPECT_EQ(sweep.Status->text(),
            QStringLiteral("共%1点（已取消，其余%2点未计算）").arg(done).arg(kv::kMaxSweepPoints - done));
  EXPECT_EQ(sweep.Table->model()->rowCount(), int(done));
}

TEST_F(SweepDialogTest, PrintedOnPaperThePlotAndEveryRow) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) missing";
  const kv::Calculator& calc = kv::CapacitorLifeCalculator();
  kv::SweepDialog sweep(calc, calc.InputIndex("EditTa"), FieldTexts());  // 101 points: more than a page
  QTemporaryDir dir;
  const QString pdf = dir.filePath("sweep.pdf");
  // The path is captured by value because the function stays in ui after this test's locals are
  // gone.
  ui.printer = [pdf] { return kv::MakePdfPrinter(pdf); };
  sweep.PrintClick();
  ASSERT_TRUE(ui.boxes.empty()) << ui.boxes[0].text.toStdString();
  QProcess process;
  process.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(process.waitForFinished(30000));
  // Text taken from a PDF can hold compatibility forms of Chinese characters. Normalizing turns
  // them into the ordinary ones, without which the search for the heading could miss.
  const QString text = QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
  // pdftotext ends a page with a form feed, so two of them mean at least two pages.
  EXPECT_GE(text.count(QChar('\f')), 2) << "pages";
  // The first, the middle and the last of the 101 rows, so a row lost at a page's end or a missing
  // last page is likely to show. simplified() shrinks the padding between columns to one space.
  for (const QString& row : {QStringLiteral("40 204506090.610982"), QStringLiteral("80 12781630.6631864"),
                             QStringLiteral("120 798851.916449148")})
    EXPECT_TRUE(text.simplified().contains(row)) << row.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("电容表面温度Ta(·C)")));
}
