// The help file as the build leaves it beside the program: a page per calculator, contents and
// pages in code page 936, and every worked example equal to what the program itself writes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>

#include "platform/Memo.h"
#include "core/Cp936.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"

namespace {

// Tests run from build/tests/; the program and its help file are in build/.
QString ProgramDir() { return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath(); }
QString HelpFile() { return ProgramDir() + QStringLiteral("/Kelvora.chm"); }

// The exit code stays -1 when the tool is absent, times out or crashes, so a caller's comparison
// with 0 covers those cases as well.
struct ChmlsRun {
  int exitCode = -1;
  QByteArray out;
};

// Finds chmls on the PATH, waits up to 60 seconds for it and keeps only its standard output.
// Problems are reported with ADD_FAILURE because the ASSERT macros return without a value and
// cannot be used in a function that returns one; the caller then gets the default result and has
// to check it.
ChmlsRun Chmls(const QStringList& arguments) {
  ChmlsRun run;
  const QString chmls = QStandardPaths::findExecutable(QStringLiteral("chmls"));
  if (chmls.isEmpty()) {
    ADD_FAILURE() << "chmls (Debian package fp-utils) is not installed";
    return run;
  }
  QProcess process;
  process.start(chmls, arguments);
  if (!process.waitForFinished(60000)) {
    ADD_FAILURE() << "chmls did not finish";
    return run;
  }
  // exitCode() means nothing after a crash, so a crash is turned into -1.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  return run;
}

// The table of contents: each title as it is shown and the page it opens.
const std::map<QString, QString> kContents = {
    {QStringLiteral("欢迎使用Kelvora"), QStringLiteral("index.html")},
    {QStringLiteral("菜单命令"), QStringLiteral("menus.html")},
    {QStringLiteral("记录窗口"), QStringLiteral("records.html")},
    {QStringLiteral("文本文件与代码页936"), QStringLiteral("textfiles.html")},
    {QStringLiteral("计算对话框的共同用法"), QStringLiteral("dialogs.html")},
    {QStringLiteral("矩形面积计算"), QStringLiteral("area_rect.html")},
    {QStringLiteral("圆的面积的计算"), QStringLiteral("area_circle.html")},
    {QStringLiteral("椭圆的面积计算"), QStringLiteral("area_ellipse.html")},
    {QStringLiteral("动能动量计算"), QStringLiteral("energy.html")},
    {QStringLiteral("力与加速度计算"), QStringLiteral("force_accel.html")},
    {QStringLiteral("旋转运动计算"), QStringLiteral("rotation.html")},
    {QStringLiteral("力与功率的计算"), QStringLiteral("force_power.html")},
    {QStringLiteral("中子反应"), QStringLiteral("neutron.html")},
    {QStringLiteral("原子核半径、体积、致密度"), QStringLiteral("nucleus.html")},
    {QStringLiteral("模拟卢瑟福α粒子散射"), QStringLiteral("rutherford.html")},
    {QStringLiteral("原子绝对质量"), QStringLiteral("atom_mass.html")},
    {QStringLiteral("电容寿命设计"), QStringLiteral("capacitor.html")},
    {QStringLiteral("自动产生字符串组"), QStringLiteral("genstrs.html")},
    {QStringLiteral("高级产生字符串组"), QStringLiteral("genstr.html")},
};

// The help file unpacked once for the whole run.
const QTemporaryDir& Unpacked() {
  // Both statics are initialised on the first call only, in this order, so the directory exists
  // before the tool unpacks into it. It is removed when the program ends. If unpacking fails, only
  // the test that called first reports it; later tests see the missing files through Decoded.
  static const QTemporaryDir dir;
  static const bool done = [] {
    const ChmlsRun run = Chmls({QStringLiteral("extractall"), HelpFile(), dir.path()});
    EXPECT_EQ(run.exitCode, 0) << "cannot unpack " << HelpFile().toStdString();
    return true;
  }();
  (void)done;
  return dir;
}

// A file of the help, decoded from code page 936; fails on bytes that do not decode.
QString Decoded(const QString& name) {
  QFile file(Unpacked().filePath(name));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "not in the help file: " << name.toStdString();
    return {};
  }
  // Receives the count of undecodable bytes. The text is returned even when the count is not zero,
  // so the caller's own checks still run.
  qsizetype bad = 0;
  const QString text = kv::DecodeCp936(file.readAll(), &bad);
  EXPECT_EQ(bad, 0) << name.toStdString() << " is not in code page 936";
  return text;
}

TEST(HelpFile, LiesBesideTheProgramFile) {
  EXPECT_TRUE(QFileInfo(ProgramDir() + QStringLiteral("/kelvora")).isExecutable());
  QFile chm(HelpFile());
  ASSERT_TRUE(chm.open(QIODevice::ReadOnly)) << HelpFile().toStdString();
  EXPECT_EQ(chm.read(4), QByteArray("ITSF"));  // the signature of a compiled help file
}

TEST(HelpFile, ListsTheContentsIndexAndAPagePerTopic) {
  const ChmlsRun run = Chmls({QStringLiteral("-n"), QStringLiteral("list"), HelpFile()});
  ASSERT_EQ(run.exitCode, 0);
  QStringList names;
  // Only lines that begin with a slash are taken as file names. If there were none, the search for
  // .htm names below would pass on an empty list, but the checks for the contents, index and pages
  // would fail first.
  for (const QByteArray& line : run.out.split('\n'))
    if (line.startsWith('/')) names << QString::fromLatin1(line.trimmed());

  EXPECT_TRUE(names.contains(QStringLiteral("/Kelvora.hhc")));
  EXPECT_TRUE(names.contains(QStringLiteral("/Kelvora.hhk")));
  for (const auto& [title, page] : kContents)
    EXPECT_TRUE(names.contains(QLatin1Char('/') + page)) << page.toStdString();
  // Linux viewers show pages named *.htm as source text.
  for (const QString& name : names) EXPECT_FALSE(name.endsWith(QStringLiteral(".htm"))) << name.toStdString();
}

TEST(HelpFile, DeclaresTheSimplifiedChineseLanguage) {
  // 0x804: viewers then read the contents, index and pages in code page 936.
  const ChmlsRun run = Chmls({QStringLiteral("printsystem"), HelpFile()});
  ASSERT_EQ(run.exitCode, 0);
  // The tool prints the language in decimal, and 2052 is 0x804. The word boundary keeps a longer
  // number such as 20520 from matching.
  EXPECT_TRUE(QString::fromLatin1(run.out).contains(
      QRegularExpression(QStringLiteral("LCID from HHP file\\s*:\\s*2052\\b"))))
      << run.out.toStdString();
}

TEST(HelpFile, ContentsShowTheChineseTitlesAndOpenPagesThatExist) {
  const QString contents = Decoded(QStringLiteral("Kelvora.hhc"));
  // Matches a title only when its page follows directly, so an entry with no page, such as a
  // heading, is passed over.
  const QRegularExpression entry(QStringLiteral(
      "<param name=\"Name\" value=\"([^\"]*)\">\\s*<param name=\"Local\" value=\"([^\"]*)\">"));
  std::map<QString, QString> shown;
  for (const QRegularExpressionMatch& match : entry.globalMatch(contents)) {
    shown[match.captured(1)] = match.captured(2);
    EXPECT_TRUE(QFileInfo::exists(Unpacked().filePath(match.captured(2)))) << match.captured(2).toStdString();
  }
  // Comparing the whole maps catches a missing title, an additional one and a wrong page. The
  // order of the entries is not checked, since a map sorts its keys.
  EXPECT_EQ(shown, kContents);
}

TEST(HelpFile, EveryPageDeclaresTheCodePageItIsWrittenIn) {
  // Pages name gb2312, the character set that code page 936 extends, and Decoded reads them as
  // 936.
  const QRegularExpression declaration(
      QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"));
  for (const auto& [title, page] : kContents) {
    const QString text = Decoded(page);
    EXPECT_TRUE(text.contains(declaration)) << page.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<title>") + title + QStringLiteral("</title>"))) << page.toStdString();
  }
}

// One worked example per page: the defaults as the program starts, one calculation, and then
// either the result memo or, for dialogs with result fields, the record output.
struct Example {
  // The dialog and its buttons are given by object name and looked up at run time, so renaming one
  // in a form makes the test fail, not the build.
  const char* page;
  const char* dialog;
  const char* calculate;
  const char* record;  // null: the example shows the result memo
};

// Every calculator page in kContents has a row here; the five general pages have no calculation to
// repeat. For the circle, BtnCalcArea calculates and BtnCalc writes the record.
const Example kExamples[] = {
    {"area_rect.html", "FrmAreaRetangle", "BtnCalc", "BitBtn1"},
    {"area_circle.html", "FrmAreaCircle", "BtnCalcArea", "BtnCalc"},
    {"area_ellipse.html", "FrmEll", "BtnCalc", nullptr},
    {"energy.html", "FrmPCalc", "BtnCalc", "BtnSaveClose"},
    {"force_accel.html", "FrmFMa", "BtnCalcA", "BtnSaveClose"},
    {"force_power.html", "FrmF2P", "BtnCalcP", nullptr},
    {"rotation.html", "FrmRound", "BtnCalc", nullptr},
    {"neutron.html", "FrmNCalc", "BtnCalc", nullptr},
    {"nucleus.html", "FrmAtomR", "BtnCalc", nullptr},
    {"rutherford.html", "FrmLuAtom", "BtnCalc", nullptr},
    {"atom_mass.html", "FrmMa", "BtnCalc", nullptr},
    {"capacitor.html", "FrmCLife", "BtnCalc", nullptr},
    {"genstrs.html", "FrmGenStrs", "BtnGen", nullptr},
    {"genstr.html", "FrmGenStr", "BtnGen", nullptr},
};

// The text of the page's <pre class="output"> block, as the program would hold it.
QString ExampleOutput(const QString& page) {
  // The line break after the opening tag belongs to the markup and is left out of the example. The
  // dot has to match line breaks because the output has several lines, and the lazy match stops at
  // the first closing tag.
  const QRegularExpression block(QStringLiteral("<pre class=\"output\">\n(.*?)</pre>"),
                                 QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = block.match(page);
  // An empty result tells the caller that the page has no example.
  if (!match.hasMatch()) return {};
  QString text = match.captured(1);
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  // The ampersand comes last: a page's "&amp;lt;" must become the text "&lt;", while replacing it
  // first would go on to turn that into "<".
  text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text;
}

// topLevelWidgets also returns hidden windows, so a dialog is found without being shown. The
// result is null when no window has the name.
QWidget* Window(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String(name)) return widget;
  return nullptr;
}

class HelpExampleTest : public kvtest::AppTest {};

// Clicks through each dialog with its fields untouched, then compares the text it wrote with the
// page. An ASSERT that fails ends the whole test, so the examples after it are not checked in that
// run.
TEST_F(HelpExampleTest, WorkedExamplesAreWhatTheProgramWritesWithItsDefaults) {
  for (const Example& example : kExamples) {
    SCOPED_TRACE(example.page);
    const QString expected = ExampleOutput(Decoded(QString::fromLatin1(example.page)));
    ASSERT_FALSE(expected.isEmpty()) << "no <pre class=\"output\"> example";

    QWidget* dialog = Window(example.dialog);
    ASSERT_NE(dialog, nullptr) << example.dialog;
    auto* calculate = dialog->findChild<QAbstractButton*>(QLatin1String(example.calculate));
    ASSERT_NE(calculate, nullptr) << example.dialog << "." << example.calculate;
    calculate->click();
    // The list is not emptied between examples, but the first box ends the test, so the one
    // printed belongs to the current example.
    ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();

    if (example.record) {
      auto* record = dialog->findChild<QAbstractButton*>(QLatin1String(example.record));
      ASSERT_NE(record, nullptr) << example.dialog << "." << example.record;
      // value(0) gives null when no record window is open, where indexing an empty list would be
      // invalid.
      TFrmNote* note = FrmMain->RecordWindows().value(0);
      ASSERT_NE(note, nullptr);
      // The examples share this record window, so text from an earlier one must go before the
      // comparison.
      note->Memo->clear();
      record->click();
      EXPECT_EQ(RecordText(note), expected);
    } else if (auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))) {
      EXPECT_EQ(kv::MemoText(memo), expected);
    } else {
      // The generators' memos are the program's own text view.
      auto* view = dialog->findChild<kv::TextView*>(QStringLiteral("Memo"));
      // This branch is reached only when no QPlainTextEdit is called Memo; a null here means the
      // dialog has neither kind.
      ASSERT_NE(view, nullptr) << example.dialog << ".Memo";
      EXPECT_EQ(kv::MemoText(view), expected);
    }
  }
}

}  // namespace
