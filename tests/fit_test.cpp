// Dialogs on laptop screens at 150 %. CTest runs this program with QT_SCALE_FACTOR=1.5 on three
// screens: 1920 × 1080 (1280 × 720 for the windows: every dialog fits), 1366 × 768 (911 × 512:
// the capacitor dialog, 510 high, fits only because the offscreen platform draws no title bar;
// under a window manager it does not) and 1280 × 720 (853 × 480: the capacitor and neutron
// dialogs do not fit).
#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "forms/ScrollFit.h"
#include "support/Wait.h"
#include "support/AppFixture.h"

namespace {

using kvtest::AppTest;
using kvtest::WhenModal;

// A bar takes its 16 pixels from the other direction. In 907 × 484 the design is too tall, so the
// width becomes 784 + 16 = 800, which fits. In 790 × 484 those 800 no longer fit, a second bar is
// needed and the frame is the whole room.
TEST(ScrollFit, TheFrameIsTheDesignWhereItFitsElseWhatFitsWithItsBars) {
  struct Case {
    const char* name;
    QSize designed, room, frame;
  };
  const int bar = 16;
  const Case cases[] = {
      {"fits", {784, 510}, {1276, 690}, {784, 510}},
      {"fits exactly", {784, 510}, {784, 510}, {784, 510}},
      {"too tall: a vertical bar beside the whole width", {784, 510}, {907, 484}, {800, 484}},
      {"too wide: a horizontal bar below the whole height", {784, 510}, {600, 700}, {600, 526}},
      {"too tall, and the vertical bar leaves too little width", {784, 510}, {790, 484}, {790, 484}},
      {"too wide, and the horizontal bar leaves too little height", {784, 510}, {600, 520}, {600, 520}},
      {"too small both ways", {784, 510}, {400, 300}, {400, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::FittedClientSize(c.designed, c.room, bar), c.frame) << c.name;
}

// A window past the right or lower edge is moved back by the excess: 911 - 409 = 502 and 512 - 314
// = 198. For the tall one 512 - 600 = -88 would put its top off the screen, so the limit at the
// left and top edges has the last word.
TEST(ScrollFit, AWindowIsMovedOnlyAsFarAsItTakesToStayOnTheScreen) {
  struct Case {
    const char* name;
    QRect frame;
    QPoint kept;
  };
  const QRect screen(0, 0, 911, 512);
  const Case cases[] = {
      {"inside", {358, 100, 409, 314}, {358, 100}},
      {"below the foot", {358, 435, 409, 314}, {358, 198}},
      {"past the right edge", {800, 10, 409, 314}, {502, 10}},
      {"above and left of the screen", {-20, -5, 409, 314}, {0, 0}},
      {"taller than the screen: its top stays on it", {100, 50, 409, 600}, {100, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::KeptOnScreen(c.frame, screen), c.kept) << c.name;
}

class FitTest : public AppTest {
 protected:
  void SetUp() override {
    // Checked before the application is set up: at another scale none of the sizes below would
    // hold, and a fatal failure here keeps the test body from running.
    ASSERT_EQ(qApp->devicePixelRatio(), 1.5) << "run with QT_SCALE_FACTOR=1.5";
    AppTest::SetUp();
  }
  static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // The dialogs that scroll on this program's screen.
  static QStringList Scrolling() {
    const QSize screen = Available().size();
    if (screen == QSize(853, 480)) return {QStringLiteral("TFrmNCalc"), QStringLiteral("TFrmCLife")};
    // An unknown screen is reported as a failure, so that it does not pass as one on which nothing
    // scrolls.
    EXPECT_TRUE(screen == QSize(911, 512) || screen == QSize(1280, 720)) << screen.width() << "x" << screen.height();
    return {};
  }
};

TEST_F(FitTest, EveryDialogOpensWhollyOnTheScreen) {
  QStringList scrolled;
  for (const kv::DialogRow& row : kv::DialogTable()) {
    // Filled in while the dialog is open and checked after trigger() has returned.
    QRect frame;
    QSize client, designed;
    bool bars = false;
    WhenModal([&](QWidget* dialog) {
      frame = dialog->frameGeometry();
      client = dialog->size();
      auto* page = dialog->findChild<QWidget*>(QStringLiteral("ScrollPage"));
      auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("ScrollFrame"));
      ASSERT_TRUE(page && scroll);
      // The page inside the scroll area keeps the designed size even when the dialog around it is
      // smaller, so it serves as the measure for dialogs without bars.
      designed = page->size();
      bars = scroll->verticalScrollBar()->isVisible() || scroll->horizontalScrollBar()->isVisible();
    });
    (FrmMain->*row.menuItem)->trigger();
    SCOPED_TRACE(row.className);
    EXPECT_TRUE(Available().contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                             << frame.height();
    if (bars) {
      scrolled << QString::fromLatin1(row.className);
    } else {
      EXPECT_EQ(client, designed);
    }
  }
  // The comparison depends on order, so Scrolling() has to list the classes in the order of the
  // dialog table.
  EXPECT_EQ(scrolled, Scrolling());
}

// The capacitor dialog: its buttons at the foot can be reached with Tab and with the mouse, and
// its controls keep their designed places.
TEST_F(FitTest, TheCapacitorDialogsButtonsAtItsFootCanBeReached) {
  TFrmNote* note = FrmMain->RecordWindows().value(0);
  ASSERT_NE(note, nullptr);
  struct Case {
    QPushButton* button;
    QRect designed;
  };
  const Case cases[] = {{FrmCLife->BitBtn1, {574, 477, 96, 28}}, {FrmCLife->BtnClose, {680, 477, 96, 28}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button->objectName().toStdString());
    bool shownWhenFocused = false, shownAfterScrolling = false, clicked = false;
    WhenModal([&](QWidget* dialog) {
      auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("ScrollFrame"));
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), Scrolling().contains(QStringLiteral("TFrmCLife")));
      EXPECT_EQ(c.button->geometry(), c.designed);
      const auto shown = [&] {
        const QRect onViewport(c.button->mapTo(scroll->viewport(), QPoint()), c.button->size());
        return scroll->viewport()->rect().contains(onViewport);
      };
      // The dialog takes the focus once the window system has made it active, which a busy
      // machine may not have done yet when its first event runs.
      ASSERT_TRUE(kvtest::WaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }));
      // Tab as a user presses it: to the control that has the focus.
      for (int i = 0; i < 40 && QApplication::focusWidget() != c.button; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : dialog, Qt::Key_Tab);
      }
      ASSERT_EQ(QApplication::focusWidget(), c.button);
      shownWhenFocused = shown();
      scroll->verticalScrollBar()->setValue(0);
      scroll->horizontalScrollBar()->setValue(0);
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
      shownAfterScrolling = shown();
      QTest::mouseClick(c.button, Qt::LeftButton, {}, c.button->rect().center());
      clicked = !dialog->isVisible();
    });
    kv::ShowModal(FrmCLife);
    EXPECT_TRUE(shownWhenFocused);
    EXPECT_TRUE(shownAfterScrolling);
    EXPECT_TRUE(clicked);
  }
  EXPECT_TRUE(RecordText(note).contains(QStringLiteral("*****电容器寿命数据计算*****")));
}

}  // namespace
