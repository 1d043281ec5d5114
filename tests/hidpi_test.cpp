// What a user of a screen at device pixel ratio 2 sees: CTest runs this program with
// QT_SCALE_FACTOR=2. Pictures must be drawn with the screen's pixels, not blown up from 1×, and
// every window must keep its layout.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

#include "platform/Pictures.h"
#include "support/AppFixture.h"

namespace {

class HiDpiTest : public kvtest::AppTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    AppTest::SetUp();
  }
};

// A 1× picture blown up to 2× pixel by pixel has every 2 × 2 block of one colour; one drawn at
// 2× has edges inside the blocks. (Smoothing a 1× picture up is caught by its pixel ratio.)
bool BlownUp(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y + 1 < image.height(); y += 2)
    for (int x = 0; x + 1 < image.width(); x += 2) {
      const QRgb p = image.pixel(x, y);
      if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p) return false;
    }
  return true;
}

TEST_F(HiDpiTest, PicturesAreDrawnWithTheScreensPixels) {
  TFrmNote* note = FrmMain->RecordWindows().value(0);
  ASSERT_NE(note, nullptr);
  struct Case {
    const char* name;
    QIcon icon;
    int size;
  };
  const Case cases[] = {
      {"main window icon", FrmMain->windowIcon(), 16},
      {"main window icon, large", FrmMain->windowIcon(), 48},
      {"record window icon", note->windowIcon(), 16},
      {"open", FrmMain->MnuOpen->icon(), 16},
      {"save", FrmMain->MnuSave->icon(), 16},
      {"save as", FrmMain->MnuSaveAs->icon(), 16},
      {"information tab", FrmMain->PageCtrlInfo->tabIcon(0), 16},
      {"error tab", FrmMain->PageCtrlInfo->tabIcon(1), 16},
      {"close glyph", FrmCLife->BtnClose->icon(), 16},
      {"neutron calculate", FrmNCalc->BtnCalc->icon(), 16},
      {"neutron clear", FrmNCalc->BtnClear->icon(), 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
      const QPixmap shown = c.icon.pixmap(QSize(c.size, c.size), 2.0, mode);
      EXPECT_EQ(shown.devicePixelRatio(), 2.0) << mode;
      EXPECT_EQ(shown.size(), QSize(c.size * 2, c.size * 2)) << mode;
      EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(c.size, c.size)) << mode;
      EXPECT_FALSE(BlownUp(shown.toImage())) << mode;
    }
  }
}

TEST_F(HiDpiTest, LabelPicturesHaveTwiceThePixelsInTheSamePlace) {
  struct Case {
    const char* name;
    QLabel* label;
    QSize logical;
  };
  const Case cases[] = {
      {"ripple figure", FrmCLife->Image1, {280, 129}},
      {"About box icon", AboutBox->ProgramIcon, {41, 41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPixmap shown = c.label->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    EXPECT_EQ(shown.size(), c.logical * 2);
    EXPECT_EQ(c.label->size(), c.logical);
    EXPECT_FALSE(BlownUp(shown.toImage()));
  }
}

// Every control lies inside its parent, and the text of labels, check boxes and buttons fits
// their width: glyphs at twice the pixels are hinted otherwise and may come out wider.
TEST_F(HiDpiTest, EveryWindowKeepsItsLayout) {
  QList<QWidget*> windows = {FrmMain, AboutBox, FrmAreaRetangle, FrmAreaCircle, FrmPCalc, FrmFMa, FrmGenStrs,
                             FrmNCalc, FrmAtomR, FrmLuAtom, FrmCLife, FrmMa, FrmRound, FrmF2P, FrmEll, FrmGenStr};
  for (QWidget* window : windows) {
    SCOPED_TRACE(window->objectName().toStdString());
    // CTest gives this program a 1920 × 1080 screen: 960 × 540 at this ratio.
    if (window == FrmMain) {
      FrmMain->showNormal();
      FrmMain->resize(960, 540);
    } else {
      window->show();
    }
    QApplication::processEvents();
    int checked = 0;
    for (QWidget* child : window->findChildren<QWidget*>()) {
      if (!child->isVisibleTo(window) || child->isWindow()) continue;
      // Subwindows may be dragged partly out of the workspace.
      if (qobject_cast<QMdiArea*>(child->parentWidget() ? child->parentWidget()->parentWidget() : nullptr)) continue;
      const std::string name = (child->metaObject()->className() + (" " + child->objectName())).toStdString();
      EXPECT_TRUE(child->parentWidget()->rect().contains(child->geometry()))
          << name << " at " << child->geometry().x() << "," << child->geometry().y() << " "
          << child->width() << "x" << child->height() << " outside its parent";
      QString text;
      int room = child->width();
      if (auto* label = qobject_cast<QLabel*>(child); label && !label->wordWrap()) {
        text = label->text();
        room = label->contentsRect().width();
      } else if (auto* check = qobject_cast<QCheckBox*>(child)) {
        EXPECT_LE(check->sizeHint().width(), check->width()) << name;
      } else if (auto* button = qobject_cast<QPushButton*>(child)) {
        text = button->text();
        room = button->width() - (button->icon().isNull() ? 0 : button->iconSize().width() + 4) - 8;
      }
      text.remove(QLatin1Char('&'));
      if (!text.isEmpty()) {
        EXPECT_LE(child->fontMetrics().horizontalAdvance(text), room) << name << ": " << text.toStdString();
      }
      ++checked;
    }
    EXPECT_GT(checked, 3);
    if (window != FrmMain) window->hide();
  }
}

}  // namespace

// A 1920 × 1080 screen at 2× leaves the client area room for few cascaded windows of the default
// size; a dozen must still each show the start of its title bar.
TEST_F(HiDpiTest, CascadeKeepsEveryTitleBarInSight) {
  FrmMain->showNormal();
  FrmMain->resize(960, 540);
  while (FrmMain->RecordWindows().size() < 12) FrmMain->NewRecordWindow();
  QApplication::processEvents();
  FrmMain->MnuCdWin->trigger();
  QApplication::processEvents();
  const TFrmNote* note = FrmMain->RecordWindows().front();
  const int titleBar = note->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, note);
  EXPECT_EQ(kvtest::TitleBarsOutOfSight(3 * titleBar), QStringList())
      << FrmMain->MdiClient->viewport()->width() << "x" << FrmMain->MdiClient->viewport()->height();
}
