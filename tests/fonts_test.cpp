// Which font each kind of text shows, on a screen at 1× and (CTest runs this program twice) at 2×:
// what the platform draws for every program — menus, message boxes, the status bar, tabs, Qt's
// file and progress dialogs — in the desktop's interface font with a Chinese sans; the forms in
// their designed "宋体" at 12 pixels, a Chinese Song face.
#include <QAbstractButton>
#include <QFileDialog>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRawFont>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTextLayout>

#include "calc/electronics/UFrmCLife.h"
#include "platform/Ui.h"
#include "support/AppFixture.h"

namespace {

using kvtest::AppTest;
using kvtest::WhenModal;

// The faces that really draw the text (QFontInfo names only the first face asked for).
QSet<QString> FacesDrawing(const QFont& font) {
  QTextLayout layout(QStringLiteral("打开文件系统提示记录窗口"), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QSet<QString> faces;
  for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName().toLower();
  return faces;
}

std::string Describe(const QFont& font) {
  return (font.toString() + " drawn by " + QStringList(FacesDrawing(font).values()).join(QLatin1Char(','))).toStdString();
}

enum class Kind { Interface, Form };

struct Seen {
  const char* what;
  QFont font;
  Kind expected;
};

void ExpectFonts(const std::vector<Seen>& seen) {
  const QFont interface = QApplication::font();
  const int interfacePixels = QFontInfo(interface).pixelSize();
  for (const Seen& s : seen) {
    SCOPED_TRACE(std::string(s.what) + ": " + Describe(s.font));
    if (s.expected == Kind::Interface) {
      EXPECT_EQ(s.font.family(), interface.family());
      EXPECT_EQ(QFontInfo(s.font).pixelSize(), interfacePixels);
      EXPECT_EQ(FacesDrawing(s.font), QSet<QString>{QStringLiteral("noto sans cjk sc")});
    } else {
      EXPECT_EQ(s.font.family(), QStringLiteral("宋体"));
      EXPECT_EQ(QFontInfo(s.font).pixelSize(), 12);
      EXPECT_EQ(FacesDrawing(s.font), QSet<QString>{QStringLiteral("noto serif cjk sc")});
    }
  }
}

class FontsTest : public AppTest {};

TEST_F(FontsTest, TheMainWindowsBarsShowTheInterfaceFontItsPanesTheFormFont) {
  TFrmNote* note = FrmMain->RecordWindows().value(0);
  ASSERT_NE(note, nullptr);
  std::vector<Seen> seen = {
      {"menu bar", FrmMain->menuBar()->font(), Kind::Interface},
      {"status bar panel", FrmMain->StatusPanel0->font(), Kind::Interface},
      {"pane tabs", FrmMain->PageCtrlInfo->tabBar()->font(), Kind::Interface},
      {"general information pane", FrmMain->MemoInfo->font(), Kind::Form},
      {"record window text", note->Memo->font(), Kind::Form},
      {"capacitor dialog field", FrmCLife->EditP->font(), Kind::Form},
      {"capacitor dialog button", FrmCLife->BitBtn1->font(), Kind::Form},
      {"About box", AboutBox->font(), Kind::Form},
  };
  for (QMenu* menu : FrmMain->findChildren<QMenu*>()) seen.push_back({"a menu", menu->font(), Kind::Interface});
  ExpectFonts(seen);
}

// Qt's own boxes and dialogs, opened for real from a form, do not take the form's font.
TEST_F(FontsTest, QtsBoxesAndDialogsShowTheInterfaceFont) {
  std::vector<Seen> seen;
  WhenModal([&](QWidget* box) {
    for (QLabel* label : box->findChildren<QLabel*>())
      if (label->text() == QStringLiteral("系统提示文本")) seen.push_back({"message box text", label->font(), Kind::Interface});
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
      seen.push_back({"message box button", button->font(), Kind::Interface});
  });
  kv::MessageBoxRequest request;
  request.parent = FrmCLife;
  request.text = QStringLiteral("系统提示文本");
  request.caption = QStringLiteral("系统提示");
  request.icon = kv::MsgIcon::Warning;
  kv::QtUi().messageBox(request);
  ASSERT_GE(seen.size(), 2u) << "no message box seen";

  WhenModal([&](QWidget* dialog) {
    ASSERT_NE(qobject_cast<QFileDialog*>(dialog), nullptr);
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
      if (edit->objectName() == QStringLiteral("fileNameEdit")) seen.push_back({"file dialog name", edit->font(), Kind::Interface});
  });
  kv::FileDialogRequest files;
  files.parent = FrmMain;
  files.filter = QStringLiteral("文本文件(*.txt)|*.txt");
  kv::QtUi().openFileName(files);
  ASSERT_GE(seen.size(), 3u) << "no file dialog seen";

  kv::ProgressRequest work;
  work.owner = FrmMain;
  work.label = QStringLiteral("正在读入文件");
  work.maximum = 10;
  work.objectName = QStringLiteral("FontProbe");
  const auto progress = kv::QtUi().progress(work);
  auto* dialog = FrmMain->findChild<QProgressDialog*>(QStringLiteral("FontProbe"));
  ASSERT_NE(dialog, nullptr);
  seen.push_back({"progress dialog label", dialog->findChild<QLabel*>()->font(), Kind::Interface});
  ExpectFonts(seen);
}

}  // namespace
