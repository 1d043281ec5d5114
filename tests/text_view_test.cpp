// The text view driven as a user drives it: keys, mouse, input method, clipboard, undo; its
// rows against the lines they wrap; a huge line and a store filled while it shows.
#include <gtest/gtest.h>

#include <random>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QElapsedTimer>
#include <QTextLayout>
#include <QTimer>

#ifdef KV_PLATFORM_ACCESSIBILITY
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#endif

#include "core/Cp936.h"
#include "platform/PrintedRows.h"
#include "platform/TextView.h"
#include "support/FailingAlloc.h"
#include "support/Wait.h"
#include "support/FakeUi.h"

namespace {

using kv::TextCursor;
using kv::TextView;

}  // namespace

namespace kv {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in namespace kv beside
// TextCursor and not in the unnamed namespace. Without it a failed comparison of carets would
// print the object's raw bytes; with it the message reads like (1, 3), line first, both counted
// from 0.
void PrintTo(const TextCursor& c, std::ostream* out) { *out << "(" << c.line << ", " << c.column << ")"; }
}  // namespace kv

namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own empty view, caret and
// undo history. The clipboard belongs to the application and outlives the fixture: a test that
// reads it must first put something there itself.
class TextViewTest : public ::testing::Test {
 protected:
  // Rows depend on the viewport's width, so the view is given its size and shown before a test
  // sets text. Processing events lets the pending show, activation and focus events arrive now,
  // not in the middle of a test. The wrapping tests rely on a width of 420 pixels or resize the
  // view themselves.
  void SetUp() override {
    view.resize(420, 300);
    view.show();
    view.activateWindow();
    view.setFocus();
    QApplication::processEvents();
  }
  void Keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
    for (const auto& [key, modifiers] : keys) QTest::keyClick(&view, key, modifiers);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&view, key, modifiers); }
  // A point in viewport coordinates that hits the given cursor: the middle of the caret rectangle,
  // moved one pixel right so that it falls on the character after that position. It holds for the
  // present scroll position and layout, so take it again after scrolling, resizing or an edit.
  QPoint PointOf(TextCursor cursor) { return view.cursorRect(cursor).center() + QPoint(1, 0); }
  TextView view;
};

TEST_F(TextViewTest, KeysMoveSelectAndEdit) {
  view.setPlainText("alpha beta gamma\nsecond line\n\nlast");
  // The steps run as one sequence: each starts from the caret and anchor the step before left, so
  // a row added or moved changes what the later rows must expect. In the first line "beta" starts
  // at column 6 and "gamma" at 11, and the line ends at 16. An anchor equal to the caret means no
  // selection.
  struct Step {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    TextCursor caret;
    TextCursor anchor;
  } steps[] = {
      {"right", Qt::Key_Right, Qt::NoModifier, {0, 1}, {0, 1}},
      {"ctrl+right to the next word", Qt::Key_Right, Qt::ControlModifier, {0, 6}, {0, 6}},
      {"shift+ctrl+right selects a word", Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier, {0, 11}, {0, 6}},
      {"left drops the selection at its start", Qt::Key_Left, Qt::NoModifier, {0, 6}, {0, 6}},
      {"end", Qt::Key_End, Qt::NoModifier, {0, 16}, {0, 16}},
      {"right at the end of a line", Qt::Key_Right, Qt::NoModifier, {1, 0}, {1, 0}},
      {"down keeps the column", Qt::Key_Down, Qt::NoModifier, {2, 0}, {2, 0}},
      {"down again", Qt::Key_Down, Qt::NoModifier, {3, 0}, {3, 0}},
      {"up on an empty line", Qt::Key_Up, Qt::NoModifier, {2, 0}, {2, 0}},
      {"shift+ctrl+end", Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, {3, 4}, {2, 0}},
      {"ctrl+home", Qt::Key_Home, Qt::ControlModifier, {0, 0}, {0, 0}},
      {"left at the start stays", Qt::Key_Left, Qt::NoModifier, {0, 0}, {0, 0}},
      {"ctrl+left from a line start goes to the line before", Qt::Key_Down, Qt::NoModifier, {1, 0}, {1, 0}},
      {"", Qt::Key_Left, Qt::ControlModifier, {0, 16}, {0, 16}},
      {"ctrl+left to the word start", Qt::Key_Left, Qt::ControlModifier, {0, 11}, {0, 11}},
      {"home", Qt::Key_Home, Qt::ShiftModifier, {0, 0}, {0, 11}},
  };
  for (const Step& s : steps) {
    Key(s.key, s.modifiers);
    EXPECT_EQ(view.caret(), s.caret) << s.name;
    EXPECT_EQ(view.anchor(), s.anchor) << s.name;
  }
  // The last step left the anchor at 11 and the caret at 0, a selection made backwards; its text
  // still reads forwards, the 11 characters before "gamma".
  EXPECT_EQ(view.selectedText(), "alpha beta ");
  QTest::keyClicks(&view, "X");  // replaces the selection
  EXPECT_EQ(view.toPlainText(), "Xgamma\nsecond line\n\nlast");
  // The caret stands after the typed X at column 1, so Backspace takes the X and Delete then takes
  // the "g" to its right.
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Delete);
  EXPECT_EQ(view.toPlainText(), "amma\nsecond line\n\nlast");
  Key(Qt::Key_End);
  Key(Qt::Key_Return);
  QTest::keyClicks(&view, "new");
  EXPECT_EQ(view.toPlainText(), "amma\nnew\nsecond line\n\nlast");
  EXPECT_EQ(view.caret(), (TextCursor{1, 3}));
  Key(Qt::Key_Home);
  Key(Qt::Key_Backspace);  // joins the lines
  EXPECT_EQ(view.toPlainText(), "ammanew\nsecond line\n\nlast");
  // After the join the caret stands where the break was, at column 4, the length of "amma", and
  // not at the end of the joined line.
  EXPECT_EQ(view.caret(), (TextCursor{0, 4}));
}

TEST_F(TextViewTest, UpAndDownGoThroughWrappedRows) {
  // 200 times five characters make one line of 1,000 that ends in a space; it wraps into several
  // rows at the fixture's width, which the assertion below confirms before the rows are indexed.
  const QString words = QString("word ").repeated(200);
  view.setPlainText(words + "\nshort");
  const QStringList rows = view.displayedLines();
  ASSERT_GT(rows.size(), 3);
  Key(Qt::Key_Down);
  EXPECT_EQ(view.caret().line, 0) << "down moves to the next row of the same line";
  // Rows of a line follow each other without a gap, so the first column of the second row equals
  // the length of the first.
  EXPECT_EQ(view.caret().column, rows[0].size());
  Key(Qt::Key_End);
  // The column just after a wrapped row is also the first column of the next row. End therefore
  // stops one short of it, or the caret would appear at the start of the row below.
  EXPECT_EQ(view.caret().column, rows[0].size() + rows[1].size() - 1) << "end of a wrapped row: before its space";
  Key(Qt::Key_Down, Qt::ControlModifier);  // not a motion: nothing happens
  // The number of rows bounds the loop, so a Down that stopped moving would fail the check after
  // it and not hang the test.
  for (int i = 0; i < rows.size() && view.caret().line == 0; ++i) Key(Qt::Key_Down);
  EXPECT_EQ(view.caret().line, 1);
  Key(Qt::Key_Up);
  EXPECT_EQ(view.caret().line, 0);
  // Vertical moves aim at the horizontal place that End set, not at the column where the short
  // line held the caret back. Going up from "short", which has five characters, therefore reaches
  // column 1,000 and not column 5.
  EXPECT_EQ(view.caret().column, words.size()) << "the goal column is past the end of the last row";
}

TEST_F(TextViewTest, DisplayedLinesWrapAtWordsAndFitTheWidth) {
  const QString longWord(3000, u'x');
  const QString text = QStringLiteral("中文的句子，没有空格也能换行。").repeated(20) + "\n" +
                       QString("a few words that wrap ").repeated(30) + "\n\n" + longWord + " tail\n" + "\tTab";
  view.setPlainText(text);
  const QStringList rows = view.displayedLines();
  const QFontMetrics metrics(view.font());
  const int width = view.viewport()->width() - 8;
  const QStringList lines = text.split('\n');
  qsizetype row = 0;
  // Takes the displayed rows in order and glues them together until they make up the line.
  // Comparing the result with the line shows that wrapping neither loses nor repeats a character.
  // Rows that begin with a tab are not measured, because a tab's width depends on tab stops and
  // not on the font's advance alone.
  for (const QString& line : lines) {
    QString joined;
    int rowsOfLine = 0;
    // The second condition makes an empty line use up one row: nothing is missing from it at the
    // start, yet it takes a row on the screen.
    while (joined.size() < line.size() || rowsOfLine == 0) {
      ASSERT_LT(row, rows.size());
      const QString& r = rows[row++];
      ++rowsOfLine;
      // A row may end in the space it broke at; the rest fits.
      if (!r.startsWith('\t')) {
        EXPECT_LE(metrics.horizontalAdvance(QString(r).remove(QRegularExpression(" +$"))), width) << r.toStdString();
      }
      joined += r;
      // An empty row adds nothing to the joined text, so going on after one would eat the rows of
      // the lines that follow. For a line that isn't empty, the comparison below then fails at the
      // right place.
      if (r.isEmpty()) break;
    }
    EXPECT_EQ(joined, line);
    if (line.startsWith("a few")) {
      EXPECT_GT(rowsOfLine, 3);
      // This line's rows are the last rowsOfLine ones before row. The final one is left out, since
      // it ends where the text ends and not at a wrap.
      for (qsizetype i = row - rowsOfLine; i < row - 1; ++i) EXPECT_TRUE(rows[i].endsWith(' ')) << "breaks at words";
    }
    if (line.startsWith("xxx")) {
      EXPECT_GT(rowsOfLine, 10) << "a run longer than a row breaks anywhere";
    }
  }
  // Nothing may be left over: extra rows at the end would pass the checks made line by line.
  EXPECT_EQ(row, rows.size());
  // Narrower, more rows.
  view.resize(250, 300);
  QApplication::processEvents();
  EXPECT_GT(view.displayedLines().size(), rows.size());
}

TEST_F(TextViewTest, MouseClickDragAndMultipleClicks) {
  view.setPlainText("first line here\nsecond words line\nthird");
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, PointOf({1, 4}));
  EXPECT_EQ(view.caret(), (TextCursor{1, 4}));
  EXPECT_FALSE(view.hasSelection());

  // The three points are worked out together before the drag, while the layout and the scroll
  // position are known to be the same for each of them.
  const QPoint from = PointOf({0, 2}), to = PointOf({2, 3}), extended = PointOf({0, 5});
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view.viewport(), to);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
  EXPECT_EQ(view.anchor(), (TextCursor{0, 2}));
  EXPECT_EQ(view.caret(), (TextCursor{2, 3}));
  EXPECT_EQ(view.selectedText(), "rst line here\nsecond words line\nthi");

  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, extended);
  EXPECT_EQ(view.anchor(), (TextCursor{0, 2})) << "shift+click extends";
  EXPECT_EQ(view.caret(), (TextCursor{0, 5}));

  const QPoint word = PointOf({1, 9});
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, word);
  EXPECT_EQ(view.selectedText(), "words");
  // QTest has a double-click but no triple click, so the third is an ordinary press at the same
  // point straight afterwards. Keep the two calls together: other mouse input or a wait between
  // them could make this a new single click.
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, word);  // the third click
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, word);
  EXPECT_EQ(view.selectedText(), "second words line\n") << "a line with its line break";

  const int before = view.verticalScrollBar()->value();
  view.setPlainText(QString("line\n").repeated(500));
  // Qt counts wheel angles in eighths of a degree, so 120 is 15 degrees, one notch of a common
  // wheel. A negative value turns towards the user and scrolls down.
  QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &wheel);
  EXPECT_EQ(view.verticalScrollBar()->value(), before + 3) << "a notch scrolls three rows";
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, 2));
  // Each "line" fits on one row, so after three rows the line with index 3 is at the top, and a
  // click two pixels below the viewport's upper edge hits it.
  EXPECT_EQ(view.caret().line, 3) << "clicks land on the rows as scrolled";
}

TEST_F(TextViewTest, ClipboardUndoAndRedo) {
  view.setPlainText("one two");
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "one two");
  Key(Qt::Key_End);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(view.toPlainText(), "one twoone two");
  Key(Qt::Key_Home);
  // Selects "one " with the space after it, as word motion goes to the start of the next word; the
  // cut below therefore leaves no space at the front.
  Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(view.toPlainText(), "twoone two");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "one ");
  QTest::keyClicks(&view, "typed");
  EXPECT_EQ(view.toPlainText(), "typedtwoone two");
  // Five key presses make a single undo step, and that step must not merge with the cut before it:
  // the first undo takes out "typed", the second brings back "one ".
  Key(Qt::Key_Z, Qt::ControlModifier);  // the typing, one step
  EXPECT_EQ(view.toPlainText(), "twoone two");
  Key(Qt::Key_Z, Qt::ControlModifier);  // the cut
  EXPECT_EQ(view.toPlainText(), "one twoone two");
  Key(Qt::Key_Y, Qt::ControlModifier);
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(view.toPlainText(), "typedtwoone two");
  // Redo puts the caret back where typing had left it, after the five letters.
  EXPECT_EQ(view.caret(), (TextCursor{0, 5}));

  // Read-only shuts out typing, paste and undo alike. The undo matters here because there are
  // steps to undo, so an unguarded one would visibly change the text.
  view.setReadOnly(true);
  QTest::keyClicks(&view, "no");
  Key(Qt::Key_V, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view.toPlainText(), "typedtwoone two");
  // The menu is created for the caller, who has to delete it; the unique_ptr does so, also when it
  // is reset for the second menu.
  std::unique_ptr<QMenu> menu(view.createStandardContextMenu());
  QStringList items;
  for (QAction* action : menu->actions()) {
    // An action's text may carry its shortcut after a tab; only the part before the tab is
    // compared.
    if (!action->isSeparator()) items << action->text().section('\t', 0, 0);
  }
  // Qt's own Chinese texts, as the program loads them.
  EXPECT_EQ(items, (QStringList{QStringLiteral("复制(&C)"), QStringLiteral("全选")}));
  view.setReadOnly(false);
  menu.reset(view.createStandardContextMenu());
  // This count includes separators, unlike the list above, which leaves them out.
  EXPECT_EQ(menu->actions().size(), 9);
}

TEST_F(TextViewTest, InputMethodPreeditAndCommit) {
  view.setPlainText("ab\ncd");
  view.setCaret({1, 1});
  EXPECT_TRUE(view.inputMethodQuery(Qt::ImEnabled).toBool());
  const QRectF before = view.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
  // The Cursor attribute puts the input method's cursor after the fifth letter, and its length of
  // 1 makes it visible. The caret in the text stays at column 1, so the rectangle reported must
  // move right by the width of the preedit while staying on the same row.
  QInputMethodEvent preedit(QStringLiteral("zhong"), {{QInputMethodEvent::Cursor, 5, 1, {}}});
  QApplication::sendEvent(&view, &preedit);
  EXPECT_EQ(view.toPlainText(), "ab\ncd") << "a preedit is shown, not put into the text";
  const QRectF during = view.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
  EXPECT_GT(during.left(), before.left()) << "the candidate window follows the preedit";
  EXPECT_EQ(during.top(), before.top());
  EXPECT_TRUE(view.viewport()->geometry().contains(during.center().toPoint()));
  QInputMethodEvent commit;
  // The commit event carries no preedit, so it ends composing as it inserts. The character goes
  // between "c" and "d", where the caret was, and the caret moves from column 1 to 2.
  commit.setCommitString(QStringLiteral("中"));
  QApplication::sendEvent(&view, &commit);
  EXPECT_EQ(view.toPlainText(), QStringLiteral("ab\nc中d"));
  EXPECT_EQ(view.caret(), (TextCursor{1, 2}));
  // The surrounding text is the caret's own line, and the cursor position is counted within it: 2
  // here, not an offset from the start of the whole text.
  EXPECT_EQ(view.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("c中d"));
  EXPECT_EQ(view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
  EXPECT_LT(std::abs(view.inputMethodQuery(Qt::ImCursorRectangle).toRectF().left() - during.left()), 40);
  // A commit that replaces text before the caret.
  QInputMethodEvent replace;
  // The replacement range is counted from the caret: start -1 with length 1 covers the character
  // just committed, which goes before the new one comes in.
  replace.setCommitString(QStringLiteral("文"), -1, 1);
  QApplication::sendEvent(&view, &replace);
  EXPECT_EQ(view.toPlainText(), QStringLiteral("ab\nc文d"));
  view.setReadOnly(true);
  EXPECT_FALSE(view.inputMethodQuery(Qt::ImEnabled).toBool());
}

TEST_F(TextViewTest, PlainTextPropertyAndSignals) {
  QSignalSpy changed(&view, &TextView::textChanged);
  // The text mixes both kinds of line ending; read back, each is a plain \n. Setting the whole
  // text counts as one change.
  const QString text = QStringLiteral("第一行\r\n第二行\n");
  ASSERT_TRUE(view.setProperty("plainText", text));
  EXPECT_EQ(view.property("plainText").toString(), QStringLiteral("第一行\n第二行\n"));
  EXPECT_EQ(changed.size(), 1);
  QTest::keyClicks(&view, "ab");
  // One signal for setting the text and one for each of the two keys. The two appended lines below
  // bring the count to five.
  EXPECT_EQ(changed.size(), 3);
  view.appendLine("item");
  // The text ended in a line break, so its last line was empty. appendLine fills that line and
  // ends it with a break, leaving a new empty last line for the next call, and takes the caret
  // there.
  EXPECT_EQ(view.toPlainText(), QStringLiteral("ab第一行\n第二行\nitem\n"));
  EXPECT_EQ(view.caret(), view.store().end());
  view.appendLine("next");
  EXPECT_EQ(view.toPlainText(), QStringLiteral("ab第一行\n第二行\nitem\nnext\n"));
  EXPECT_EQ(changed.size(), 5);
}

TEST_F(TextViewTest, ScrollsToTheCaretInManyLines) {
  QString text;
  for (int i = 0; i < 100000; ++i) text += QString::number(i) + u'\n';
  view.setPlainText(text);
  Key(Qt::Key_End, Qt::ControlModifier);
  // Each of the 100,000 numbers is followed by a break, so the empty line after the last break has
  // index 100,000.
  EXPECT_EQ(view.caret(), (TextCursor{100000, 0}));
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
  EXPECT_TRUE(view.viewport()->rect().contains(view.caretRect()));
  Key(Qt::Key_PageUp);
  EXPECT_LT(view.caret().line, 100000 - 5);
  EXPECT_TRUE(view.viewport()->rect().contains(view.caretRect()));
  view.verticalScrollBar()->setValue(50000);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, 2));
  // These lines take one row each, so the scroll bar's value, which counts rows, is also the index
  // of the line at the top.
  EXPECT_NEAR(double(view.caret().line), 50000, 2) << "the scroll bar's place is the line's";
}

TEST_F(TextViewTest, AHugeLineOpensAndTakesKeys) {
  // Words of 19,999 characters, 8,000,000 characters in one line.
  QByteArray bytes;
  const QByteArray word = QByteArray(19999, 'w');
  while (bytes.size() < 8000000) bytes += word + ' ';
  bytes.truncate(8000000);
  kv::TextStoreBuilder builder;
  // Feeds the bytes in pieces of 65,536, so the line crosses many feed boundaries: 8,000,000 bytes
  // take 123 pieces, the last one shorter, as mid() stops at the end.
  for (qsizetype at = 0; at < bytes.size(); at += 1 << 16) builder.feed(bytes.mid(at, 1 << 16));
  builder.finish();
  view.takeFrom(builder);
  ASSERT_EQ(view.store().lineCount(), 1);
  // Each word with its space is 20,000 characters, so this column is the start of a word in the
  // middle of the line, as far from one end as from the other.
  view.setCaret({0, 4000000});
  QTest::keyClicks(&view, "abc");
  Key(Qt::Key_Backspace);
  // Three letters typed and one taken back leave two more than the 8,000,000 there were.
  EXPECT_EQ(view.store().lineLength(0), 8000002);
  EXPECT_EQ(view.store().line(0).mid(4000000, 2), "ab");
  EXPECT_TRUE(view.viewport()->rect().contains(view.caretRect()));
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view.caret(), (TextCursor{0, 8000002}));
  EXPECT_TRUE(view.viewport()->rect().contains(view.caretRect()));
  Key(Qt::Key_Up);
  EXPECT_LT(view.caret().column, 8000002);
  // Up must go back by a single row. The limit of 200 columns is generous for a row at this width
  // but tiny against the line, so a jump to an earlier part of it would show.
  EXPECT_GT(view.caret().column, 8000002 - 200);
}

// Typing into a long line cuts its segments again only near the edit: the rows afterwards are
// those of the same text opened anew.
TEST_F(TextViewTest, EditsInALongLineKeepItsRowsAsIfOpenedAnew) {
  QString line;
  // Every seventh word is 5,000 letters long and the others 3 to 13, so the line offers both spots
  // with many places to break and long stretches with none.
  for (int i = 0; line.size() < 60000; ++i) line += QString(i % 7 == 0 ? 5000 : 3 + i % 11, QChar(u'a' + i % 26)) + u' ';
  // Segments of about half the longest: a space after every 2,100 letters.
  const QString spaced = (QString(2100, u'q') + u' ').repeated(20);
  view.setPlainText(line + "\n" + line + "\n" + spaced);
  // The edits are applied one after another to the same text, so each position refers to the text
  // as the edits before it left it. A range with equal ends inserts, an empty string deletes. A
  // column of 100,000 lies beyond the line (the third has 42,020 characters at first) and stands
  // for its end.
  struct Edit {
    TextCursor from;
    TextCursor to;
    QString inserted;
  } edits[] = {
      {{2, 9000}, {2, 100000}, ""},  // the end comes near cuts made when it was far
      {{0, 4096}, {0, 4096}, "x"},
      {{0, 4095}, {0, 4097}, ""},
      {{0, 30000}, {0, 30000}, "     "},
      {{0, 8000}, {0, 11000}, ""},
      {{0, 100}, {0, 100}, QString(9000, u'y')},
      {{0, 0}, {0, 1}, ""},
      {{0, 50000}, {0, 50000}, "z z z z"},
      {{0, 30000}, {0, 30000}, "\n"},         // a line ended
      {{0, 30000}, {1, 0}, ""},               // and joined again
      {{0, 20000}, {1, 12000}, "a\nb c\nd"},  // lines ended and joined at once
      {{1, 5000}, {1, 100000}, ""},           // to the end of a long line
      {{0, 7000}, {2, 3000}, " "},
  };
  for (const Edit& e : edits) {
    view.setCaret(e.from);
    view.setCaret(e.to, true);
    const qsizetype column = e.from.column;
    view.insertText(e.inserted);
    // Paints at once and not at the next event, so the edited rows have been used on the screen
    // before they are compared and before the next edit comes.
    view.viewport()->repaint();
    TextView fresh;
    fresh.resize(view.size());
    fresh.show();
    // Rows can be compared only if both views wrap at the same width; a scroll bar in one and not
    // in the other would make them differ for a reason that has nothing to do with the edit.
    ASSERT_EQ(fresh.viewport()->width(), view.viewport()->width());
    fresh.setPlainText(view.toPlainText());
    const QStringList rows = view.displayedLines(), expected = fresh.displayedLines();
    // Counts the equal rows from the top, so that a failure names the first one that differs and
    // does not print two lists of many rows. The last check catches surplus rows after a complete
    // match.
    qsizetype same = 0;
    while (same < std::min(rows.size(), expected.size()) && rows[same] == expected[same]) ++same;
    ASSERT_EQ(same, expected.size()) << "rows differ from row " << same << " of " << expected.size() << " ("
                                     << rows.size() << " rows) after the edit at " << column;
    ASSERT_EQ(rows.size(), expected.size());
  }
}

TEST_F(TextViewTest, AccessibleAsEditableText) {
  view.setPlainText(QStringLiteral("first line\n第二行 words"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  EXPECT_TRUE(accessible->state().multiLine);
  QAccessibleTextInterface* text = accessible->textInterface();
  QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
  ASSERT_TRUE(text && editable);
  EXPECT_EQ(text->characterCount(), 20);
  EXPECT_EQ(text->text(6, 14), QStringLiteral("line\n第二行"));
  text->setCursorPosition(12);
  EXPECT_EQ(view.caret(), (TextCursor{1, 1}));
  EXPECT_EQ(text->cursorPosition(), 12);
  text->setSelection(0, 0, 5);
  EXPECT_EQ(view.selectedText(), "first");
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
  const QRect second = text->characterRect(12);
  // The rectangle spans the character's width and is not a thin caret.
  EXPECT_GT(second.width(), 1);
  // The point lies a quarter of the way into the character. In its left half the nearest offset is
  // the character's own; in the right half it could just as well be the next one.
  EXPECT_EQ(text->offsetAtPoint(second.center() - QPoint(second.width() / 4, 0)), 12);
  editable->replaceText(0, 5, "1st");
  EXPECT_EQ(view.toPlainText(), QStringLiteral("1st line\n第二行 words"));
  // Of "1st line", offsets 3 to 8 hold the space and the word, the end not included. The ">"
  // inserted at 0 then goes before "1st".
  editable->deleteText(3, 8);
  editable->insertText(0, ">");
  EXPECT_EQ(view.toPlainText(), QStringLiteral(">1st\n第二行 words"));
  view.setReadOnly(true);
  editable->insertText(0, "no");
  EXPECT_EQ(view.toPlainText(), QStringLiteral(">1st\n第二行 words"));
  EXPECT_TRUE(accessible->state().readOnly);
}

#if KV_FAILING_ALLOC
// Memory runs out for a long line: deleting a long selection (its undo step keeps a copy) and
// pasting (the line's buffer must grow) are reported, the text stays as it was, and the view goes
// on working once memory is there again. (Typing a key or Enter needs no memory: the line's
// buffer has room to spare and lines are only their starts in it.)
TEST_F(TextViewTest, RunningOutOfMemoryIsReportedAndLeavesTheText) {
  // The line has 1,048,576 characters. The selection deleted below runs from 262,144 to 524,288,
  // another 262,144 characters, which take 512 KiB as a QString, against a limit of 256 KiB. The
  // clipboard is filled before the limit is set, since it needs a large block of its own.
  const QString line(1 << 20, u'a');
  view.setPlainText(line);
  QGuiApplication::clipboard()->setText(QString(1 << 20, u'b'));
  QSignalSpy reported(&view, &TextView::outOfMemory);
  kvtest::FailAllocationsAbove(size_t(256) << 10);
  view.setCaret({0, 1 << 18});
  view.setCaret({0, 1 << 19}, true);
  Key(Qt::Key_Delete);
  view.setCaret({0, 1 << 19});
  Key(Qt::Key_V, Qt::ControlModifier);
  // Zero lifts the limit. This comes before the first assertion, so that a failing one cannot
  // leave the limit on for the tests that follow, and so that copying the text out for the
  // comparison has the memory it needs.
  kvtest::FailAllocationsAbove(0);
  ASSERT_EQ(reported.size(), 2);
  EXPECT_EQ(reported.first().first().toString(), "Out of memory.");
  EXPECT_EQ(view.toPlainText(), line);
  // The failed deletion must leave no step behind: undoing it would put back text that was never
  // removed.
  EXPECT_FALSE(view.store().canUndo());
  QTest::keyClicks(&view, "x");
  EXPECT_EQ(view.store().lineLength(0), (1 << 20) + 1);
}
#endif

TEST_F(TextViewTest, ShowsTheFirstLinesWhileTheRestIsRead) {
  view.setPlainText(QString("old\n").repeated(100));
  // Puts the caret far down in the old text, so that the check below shows it was reset with the
  // new text and did not merely stay at the start.
  Key(Qt::Key_End, Qt::ControlModifier);
  kv::TextStoreBuilder builder;
  builder.feed(QByteArray("line one\r\nline two\r\n").repeated(5000));
  // Taken before finish(), the builder hands over the lines read so far and can still be fed; the
  // second call, after finish(), brings the rest and opens the text for editing.
  view.takeFrom(builder);
  EXPECT_EQ(view.store().line(1), "line two");
  EXPECT_GT(view.store().lineCount(), 1000);
  EXPECT_EQ(view.caret(), (TextCursor{0, 0})) << "the text was replaced";
  EXPECT_EQ(view.displayedLines().first(), "line one");
  QTest::keyClicks(&view, "x");
  EXPECT_EQ(view.store().line(0), "line one") << "no edits before the whole text is there";
  builder.feed(QByteArray("tail"));
  builder.finish();
  view.takeFrom(builder);
  EXPECT_EQ(view.store().lineCount(), 10001);
  EXPECT_EQ(view.store().line(10000), "tail");
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view.caret(), (TextCursor{10000, 4}));
  QTest::keyClicks(&view, "x");
  EXPECT_EQ(view.store().line(10000), "tailx");
}

// The rows QPlainTextEdit shows the text in at the view's size and font.
QStringList PlainTextEditRows(const TextView& view, const QString& text) {
  QPlainTextEdit edit;
  edit.setFont(view.font());
  // An always visible scroll bar keeps the width to wrap in from depending on whether the text
  // fits the height.
  edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.resize(view.size());
  edit.show();
  edit.setPlainText(text);
  QApplication::processEvents();
  QStringList rows;
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
    // Called for its effect and not its result: QPlainTextEdit lays blocks out lazily, and one
    // that was never on the screen has no lines until its rectangle is asked for.
    edit.document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) rows << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
  }
  return rows;
}

TEST_F(TextViewTest, WrapsAsQPlainTextEditAtAnyWidth) {
  // The expected rows come from QPlainTextEdit at run time, so nothing here depends on the fonts
  // of the machine. The last three texts have 14,700, 9,000 and 9,900 characters: there the rows
  // have to match across the cuts between segments as well.
  const struct {
    const char* name;
    QString text;
    int width;
  } cases[] = {
      {"after hyphens", QString("well-known-").repeated(60), 420},
      {"after slashes", QString("path/to/some/").repeated(60), 420},
      {"after question marks and dashes", (QString("why?not") + QChar(0x2014) + "so").repeated(60), 420},
      {"between CJK characters", QStringLiteral("中文的句子，没有空格也能换行。").repeated(30), 420},
      {"words at a narrow width", QString("a few words that wrap ").repeated(10), 60},
      {"a long word at a narrow width", QString(200, u'x'), 40},
      {"a line of many segments", QString("some words that wrap ").repeated(700), 420},
      {"a line of CJK longer than a segment", QStringLiteral("中文的句子，没有空格也能换行。").repeated(600), 420},
      {"hyphens in a line longer than a segment", QString("well-known-").repeated(900), 420},
  };
  for (const auto& c : cases) {
    view.resize(c.width, 300);
    view.setPlainText(c.text);
    QApplication::processEvents();
    EXPECT_EQ(view.displayedLines(), PlainTextEditRows(view, c.text)) << c.name;
  }
}

// The rows the screen shows, row by row through every line.
QStringList ShownRows(TextView& view) {
  QStringList rows;
  for (qsizetype line = 0; line < view.store().lineCount(); ++line) {
    const QString text = view.store().line(line);
    for (TextCursor at{line, 0};;) {
      // At the column where one row ends and the next begins, rowAround has to give the row that
      // begins there; that is how the walk moves on from the end of each row.
      const auto [from, to] = view.rowAround(at);
      rows << text.mid(from.column, to.column - from.column);
      // An empty line ends the walk after one empty row, as its end 0 is not below its size 0. The
      // second condition stops at a row that gets no further, so a wrong answer shows up as a
      // difference in the rows and not as an endless loop.
      if (to.column >= text.size() || to.column <= at.column) break;
      at = to;
    }
  }
  return rows;
}

// Edits in a line of several segments, at and away from the cuts between them: the rows
// after each, kept from before where the edit left them, are still those of the whole line.
TEST_F(TextViewTest, RowsAfterEditsInALongLineAreThoseOfTheWholeLine) {
  view.resize(420, 300);
  view.setPlainText(QString("a paragraph of a few rows ").repeated(20) + "\n" + QString("some words that wrap ").repeated(1000) + "\nafter");
  QApplication::processEvents();
  // The fixed seed gives the same numbers in each run, so the step named in a failure can be
  // reached again.
  std::mt19937 rng(20);
  const char* names[] = {"type a letter", "type a space", "type Chinese", "Return", "Backspace", "Delete", "undo",
                         "paste over the line's end and the next line's start, the line as long as before"};
  for (int step = 0; step < 80; ++step) {
    ShownRows(view);  // every segment laid out, as a screen that showed them has
    const qsizetype line = qsizetype(rng() % size_t(view.store().lineCount()));
    const qsizetype length = view.store().lineLength(line);
    qsizetype column = qsizetype(rng() % size_t(length + 1));
    // In about half the steps the column is moved to within 200 characters of a multiple of the
    // segment length, since edits at the cuts are the hard ones and a purely random column would
    // seldom hit them. The clamp keeps it inside lines shorter than that.
    if (rng() % 2) column = std::clamp<qsizetype>(column / TextView::kSegment * TextView::kSegment + qsizetype(rng() % 400) - 200, 0, length);
    view.setCaret({line, column});
    const size_t what = rng() % std::size(names);
    switch (what) {
      case 0: view.insertText("x"); break;
      case 1: view.insertText(" "); break;
      case 2: view.insertText(QStringLiteral("中文")); break;
      case 3: Key(Qt::Key_Return); break;
      case 4: Key(Qt::Key_Backspace); break;
      case 5: Key(Qt::Key_Delete); break;
      case 6: view.undo(); break;
      default:
        if (line + 1 == view.store().lineCount()) break;
        view.setCaret({line + 1, std::min<qsizetype>(3, view.store().lineLength(line + 1))}, true);
        // Replaces the rest of this line, its break and up to three characters of the next line
        // with as many letters as were taken here and a new break. With length 100 and column 40,
        // 60 letters go in and the line is 100 long again, so its length alone doesn't show that
        // it changed. The last line has no next one and is left alone.
        view.replaceSelectionWith(QString(length - column, u'y') + "\n");
        break;
    }
    QApplication::processEvents();
    ASSERT_EQ(ShownRows(view), PlainTextEditRows(view, view.toPlainText())) << "step " << step << ": " << names[what] << " at line " << line << ", column " << column;
  }
}

// One long line of mixed Chinese and ASCII read from code page 936 bytes: the scroll bar's
// range is the rows the line lays out, and its handle anywhere shows the text at that place
// on a full page, which a click and a key then move in.
TEST_F(TextViewTest, TheScrollBarMapsALongMixedLineEvenly) {
  QString mixed;
  while (mixed.size() < 300000) mixed += QStringLiteral("中文abc汉字 defg 代码页九三六 word ");
  const QByteArray bytes = kv::EncodeCp936(mixed);
  kv::TextStoreBuilder builder;
  // The slices are cut without regard to characters, so a two-byte character may have its halves
  // in two feeds and must still be read as one.
  for (qsizetype at = 0; at < bytes.size(); at += 1 << 16) builder.feed(bytes.mid(at, 1 << 16));
  builder.finish();
  view.takeFrom(builder);
  QApplication::processEvents();
  ASSERT_EQ(view.store().lineCount(), 1);
  QScrollBar* bar = view.verticalScrollBar();
  const double rows = double(ShownRows(view).size());
  // A scroll bar's maximum is the first row of the last page, so maximum plus page step is the
  // number of rows it stands for. The line is long enough that an estimate is accepted, within
  // five percent of the rows counted.
  EXPECT_NEAR(bar->maximum() + bar->pageStep(), rows, 0.05 * rows) << "the range against the rows laid out";
  const int pageRows = view.viewport()->height() / view.fontMetrics().height();
  // Two points at the left margin, one in the first row of the page and one in the last that fits
  // whole. The columns they hit tell how much text the page shows.
  const QPoint top(TextView::kMargin, 2), bottom(TextView::kMargin, (pageRows - 1) * view.fontMetrics().height());
  for (const double place : {0.1, 0.25, 0.5, 0.69, 0.75, 0.9, 0.99}) {
    bar->setValue(int(place * bar->maximum()));
    QApplication::processEvents();
    const TextCursor first = view.cursorAtPoint(top), last = view.cursorAtPoint(bottom);
    // The share of the text above the page is the bar's value over the number of rows, not over
    // the maximum. With a maximum of 980 and a page of 20, a place of 0.5 is row 490 of 1,000, or
    // 0.49 of the text.
    EXPECT_NEAR(double(first.column) / double(mixed.size()), place * bar->maximum() / (bar->maximum() + bar->pageStep()), 0.02) << place;
    const auto [from, to] = view.rowAround(first);
    // Between the first and the last row of the page there must be nearly a page's worth of
    // characters, reckoned from the length of the top row. Three rows are left as slack, because
    // mixed text does not fill each row with the same number of characters.
    EXPECT_GT(last.column - first.column, (to.column - from.column) * (pageRows - 3)) << "a full page at " << place;
  }
  bar->setValue(int(0.8 * bar->maximum()));
  QApplication::processEvents();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(40, view.viewport()->height() / 2));
  const TextCursor clicked = view.caret();
  EXPECT_NEAR(double(clicked.column) / double(mixed.size()), 0.8, 0.03);
  Key(Qt::Key_Down);
  EXPECT_GT(view.caret().column, clicked.column + 10);
  EXPECT_TRUE(view.viewport()->rect().contains(view.caretRect()));
  // Split in two, typed into, joined again: the range follows the rows.
  view.setCaret({0, 150000});
  // Return cuts the line in two, X is typed at the start of the second half, Home goes back before
  // it and Backspace joins the halves, with the letter left in. The range is checked after each
  // key, so it must follow a line that shrinks as well as one that grows.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_X, Qt::Key_Home, Qt::Key_Backspace}) {
    Key(key);
    QApplication::processEvents();
    const double now = double(ShownRows(view).size());
    EXPECT_NEAR(bar->maximum() + bar->pageStep(), now, 0.05 * now) << "after key " << key;
  }
}

// Scrolled page by page through a line whose layouts would hold far more, the view keeps at
// most its bound of them between events, and each page follows the last.
TEST_F(TextViewTest, LayoutsKeptStayWithinTheirBoundWhateverIsScrolled) {
  view.resize(420, 900);
  QString mixed;
  while (mixed.size() < 2000000) mixed += QStringLiteral("中文abc汉字 defg 代码页九三六 word ");
  view.setPlainText(mixed);
  QApplication::processEvents();
  const QPoint corner(TextView::kMargin, 2);
  qsizetype most = 0;
  // Pages down until the character in the corner stays the same, which means the end is reached.
  // The assertion that each top lies after the last keeps the loop from running back and forth for
  // ever.
  for (TextCursor top = view.cursorAtPoint(corner);;) {
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QApplication::processEvents();
    most = std::max(most, view.layoutCacheBytes());
    ASSERT_LE(view.layoutCacheBytes(), TextView::kLayoutBytes) << "at column " << top.column;
    const TextCursor next = view.cursorAtPoint(corner);
    if (next == top) break;
    ASSERT_GT(next, top);
    top = next;
  }
  // Without this the test would also pass for a view that kept so little that the bound never
  // mattered.
  EXPECT_GT(most, TextView::kLayoutBytes / 2) << "the bound was reached";
  // Back at the top, the rows dropped and laid out again are those of a view that never scrolled.
  view.verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  TextView fresh;
  fresh.resize(view.size());
  fresh.show();
  fresh.setPlainText(mixed);
  TextCursor at{0, 0};
  for (int row = 0; row < 100; ++row) {
    const auto shown = view.rowAround(at), expected = fresh.rowAround(at);
    ASSERT_EQ(shown, expected) << "row " << row;
    // Both views are walked by the same cursor, which is sound because the rows were just found
    // equal.
    at = shown.second;
  }
}

// Where every row of a line begins, walked from its start.
std::vector<qsizetype> RowStarts(TextView& view, qsizetype line) {
  std::vector<qsizetype> starts;
  for (TextCursor at{line, 0};;) {
    const auto [from, to] = view.rowAround(at);
    starts.push_back(from.column);
    // The starts come out in ascending order, which the binary search over them needs. The second
    // condition ends the walk if a row gets no further.
    if (to.column >= view.store().lineLength(line) || to.column <= at.column) return starts;
    at = to;
  }
}

// Lets the view finish what it does while idle; fails after a long wait.
bool IdleWorkDone(TextView& view) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QApplication::processEvents();
    const QList<QTimer*> timers = view.findChildren<QTimer*>();
    // Idle work is taken to be finished when no QTimer below the view is active. This covers
    // timers of its child widgets too, so a QTimer that repeats for ever would make the wait fail
    // after 20 seconds.
    if (std::none_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); })) return true;
    if (waited.elapsed() > 20000) return false;
  }
}

// Jumps deep into lines of hundreds of segments show the rows the whole line lays out, also
// where a row begins at no cut and no break (one run of letters), and after an edit near the
// start has moved every row after it.
TEST_F(TextViewTest, JumpsDeepIntoALongLineShowItsOwnRows) {
  QString words;
  std::mt19937 rng(7);
  while (words.size() < 300000) words += QString(qsizetype(1 + rng() % 12), QChar(char16_t(u'a' + rng() % 26))) + u' ';
  QString mixed;
  while (mixed.size() < 300000) mixed += QStringLiteral("中文abc汉字 defg 代码页九三六 word ");
  const struct {
    const char* name;
    QString text;
  } cases[] = {{"one run of letters", QString(300000, u'a')}, {"words", words}, {"Chinese and ASCII", mixed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.setPlainText(c.text);
    // The second round edits the same view after it has been scrolled about, so whatever it keeps
    // about its rows is out of date from column 1,000 on. Four characters are inserted there,
    // which shifts what follows.
    for (const bool edited : {false, true}) {
      if (edited) {
        view.setCaret({0, 1000});
        view.insertText(QStringLiteral("xyz "));
      }
      ASSERT_TRUE(IdleWorkDone(view));
      TextView fresh;
      fresh.resize(view.size());
      fresh.show();
      fresh.setPlainText(view.toPlainText());
      // The new view is walked from the start of the line, row after row, with no jump, which
      // makes its row starts the ones to compare with.
      const std::vector<qsizetype> rows = RowStarts(fresh, 0);
      ASSERT_GT(rows.size(), 2000u);
      // The deepest place comes first, so the jump goes to rows that scrolling has not yet passed
      // through.
      for (const double place : {0.97, 0.64, 0.31}) {
        view.verticalScrollBar()->setValue(int(place * view.verticalScrollBar()->maximum()));
        QApplication::processEvents();
        const qsizetype top = view.rowAround(view.cursorAtPoint(QPoint(TextView::kMargin, 2))).first.column;
        EXPECT_TRUE(std::binary_search(rows.begin(), rows.end(), top)) << "the row at " << top << (edited ? " after the edit" : "");
        // Guards against a jump that stays near the start, where the top would be a proper row
        // start as well. At 0.97 of 300,000 characters the top has to lie beyond column 232,800.
        EXPECT_GT(top, qsizetype(place * 0.8 * double(c.text.size())));
      }
    }
  }
}

TEST_F(TextViewTest, AClickEndsComposing) {
  view.setPlainText("ab\ncd");
  view.setCaret({1, 1});
  // How the text looks with the caret at the start, unfocused, never composed.
  view.setCaret({0, 0});
  view.clearFocus();
  // Taken without focus, so that no caret is in the picture. The second picture is taken with the
  // same caret place and again without focus, so a leftover of the composed text is what could
  // make them differ.
  const QImage plain = view.viewport()->grab().toImage();
  view.setFocus();
  view.setCaret({1, 1});
  QInputMethodEvent preedit(QStringLiteral("zhong"), {});
  QApplication::sendEvent(&view, &preedit);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, PointOf({0, 0}));
  EXPECT_EQ(view.toPlainText(), "ab\ncd") << "nothing composed was committed here";
  EXPECT_EQ(view.caret(), (TextCursor{0, 0}));
  view.clearFocus();
  EXPECT_EQ(view.viewport()->grab().toImage(), plain) << "the composed text is gone from the screen";

  // A click on the composed text, before its cursor too, is the input method's: composing goes on.
  view.setFocus();
  view.setCaret({1, 1});
  // Here the cursor stands after the first of the five letters. The click three pixels to its left
  // falls on the composed text, before that cursor.
  QInputMethodEvent composing(QStringLiteral("zhong"), {{QInputMethodEvent::Cursor, 1, 1, {}}});
  QApplication::sendEvent(&view, &composing);
  const QRect atCursor = view.caretRect();
  const QRectF imRect = view.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, atCursor.center() - QPoint(3, 0));
  EXPECT_EQ(view.caret(), (TextCursor{1, 1}));
  EXPECT_EQ(view.inputMethodQuery(Qt::ImCursorRectangle).toRectF(), imRect) << "the composed text is still shown";
  EXPECT_EQ(view.toPlainText(), "ab\ncd");
}

// Typing within a line paints only that line's rows again: what the screen holds after each key
// is what a paint of the whole view shows, whether the line's rows stayed, grew or shrank, the
// top row lay inside the line or a selection was typed over.
TEST_F(TextViewTest, TypingPaintsWhatAWholePaintShows) {
  QString text;
  for (int i = 0; i < 40; ++i) text += QStringLiteral("line %1 中文 words to wrap\n").arg(i).repeated(1 + i % 3);
  view.setPlainText(text);
  view.setCaret({12, 5});
  QApplication::processEvents();
  // Compares the window's pixels as they stand on the screen with a fresh painting of the whole
  // viewport. A row that changed but wasn't painted again is old in the first picture and new in
  // the second.
  const auto screenMatches = [&] {
    QApplication::processEvents();
    const QPoint at = view.viewport()->mapTo(view.window(), QPoint(0, 0));
    const QImage shown = view.screen()->grabWindow(view.window()->winId()).toImage().copy(QRect(at, view.viewport()->size()));
    const QImage whole = view.viewport()->grab().toImage();
    // QImage's comparison finds images of different formats unequal, so both are brought to the
    // same one first.
    return shown.convertToFormat(QImage::Format_RGB32) == whole.convertToFormat(QImage::Format_RGB32);
  };
  // Checks the method before the loop relies on it: if the screen could not be grabbed on this
  // platform, the keys would be blamed.
  ASSERT_TRUE(screenMatches()) << "the screen is grabbed as painted";
  std::mt19937 random(7);
  const Qt::Key keys[] = {Qt::Key_A, Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right};
  for (int step = 0; step < 240; ++step) {
    if (step % 60 == 30) view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 1);  // top inside a line
    if (step % 40 == 20) Key(Qt::Key_Left, Qt::ShiftModifier);                                          // typed over
    if (step % 80 == 0) view.setCaret({qsizetype(random() % 30), qsizetype(random() % 20)});            // far away
    // A run of letters grows the line by rows, a run of Backspaces takes them away again.
    const Qt::Key key = step % 60 >= 40 ? (step % 60 < 50 ? Qt::Key_W : Qt::Key_Backspace) : keys[random() % std::size(keys)];
    // In the last 20 of every 60 steps each step presses its key four times: ten steps type 40
    // letters, then ten more press Backspace 40 times. That is enough to wrap a line into further
    // rows and take them away again; a single key seldom changes the number of rows.
    for (int i = 0; i < (step % 60 >= 40 ? 4 : 1); ++i) QTest::keyClick(&view, key, Qt::NoModifier);
    ASSERT_TRUE(screenMatches()) << "after key " << step;
  }
}

// The scroll bar's range, kept up to date chunk by chunk through edits within lines, undo and
// redo among them, is the one a view given the same text afresh finds.
TEST_F(TextViewTest, RowsCountedThroughEditsAreThoseOfTheTextShownAfresh) {
  QString text;
  // The lines have from 0 to 169 letters in a scattered order, such as 37 for i = 1 and 15 for i =
  // 5, so some take one row and others wrap.
  for (int i = 0; i < 2000; ++i) text += QString(u'x').repeated(i * 37 % 170) + u'\n';
  view.setPlainText(text);
  QApplication::processEvents();
  std::mt19937 random(11);
  for (int step = 1; step <= 300; ++step) {
    // The edits put in or take out no line break, so there are at least 2,000 lines throughout and
    // the index stays valid. The empty line after the last break is left out.
    const qsizetype line = random() % 2000, column = random() % (view.store().lineLength(line) + 1);
    if (step % 7 == 0) {
      view.undo();
    } else if (step % 11 == 0) {
      view.redo();
    } else if (step % 3 == 0 && column > 0) {
      view.setCaret({line, 0});
      view.setCaret({line, column}, true);
      // Inserting an empty string over the selection deletes it, here from the start of the line
      // to the random column.
      view.insertText(QString());
    } else {
      view.setCaret({line, column});
      view.insertText(QString(u'y').repeated(1 + random() % 150));
    }
    QApplication::processEvents();
    // A new view lays the text out from nothing, which is slow, so the comparison is made after
    // every fiftieth step, six times in all. An error in the running count would stay and still
    // show by then.
    if (step % 50 != 0) continue;
    TextView fresh;
    fresh.resize(view.size());
    fresh.show();
    fresh.setPlainText(view.toPlainText());
    QApplication::processEvents();
    ASSERT_EQ(view.verticalScrollBar()->maximum(), fresh.verticalScrollBar()->maximum()) << "after edit " << step;
  }
}

TEST_F(TextViewTest, KeyTextTypesAsInQPlainTextEdit) {
  const struct {
    const char* name;
    QString text;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {
      {"outside the BMP", QString::fromUcs4(U"\U0001F600"), Qt::NoModifier},
      {"CJK extension B", QString::fromUcs4(U"\U00020000"), Qt::NoModifier},
      {"zero-width non-joiner", QString(QChar(0x200C)), Qt::NoModifier},
      {"AltGr", QStringLiteral("€"), Qt::ControlModifier | Qt::AltModifier},
      {"Ctrl is a shortcut", "a", Qt::ControlModifier},
      {"a control character", "\x01", Qt::NoModifier},
  };
  QPlainTextEdit edit;
  for (const auto& k : keys) {
    view.setPlainText("");
    edit.setPlainText("");
    for (QWidget* w : {static_cast<QWidget*>(&view), static_cast<QWidget*>(&edit)}) {
      // The key code is 0 and only the text tells what was typed, so the view has to decide by
      // text and modifiers. Ctrl with Alt is how AltGr arrives, which must type; Ctrl alone must
      // not.
      QKeyEvent press(QEvent::KeyPress, 0, k.modifiers, k.text);
      QApplication::sendEvent(w, &press);
    }
    EXPECT_EQ(view.toPlainText(), edit.toPlainText()) << k.name;
  }
  // This refers to the last row of the table, the control character. A new case belongs above it
  // unless it types nothing either.
  EXPECT_EQ(view.toPlainText(), "") << "the last case types nothing";
  view.setPlainText("");
  QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(U"\U0001F600"));
  QApplication::sendEvent(&view, &emoji);
  // Lengths and columns count UTF-16 units: a character outside the BMP is a surrogate pair and
  // counts as two.
  EXPECT_EQ(view.store().lineLength(0), 2);
}

// Ctrl and the wheel zoom a read-only view, a notch a step, as QPlainTextEdit zooms one.
TEST_F(TextViewTest, CtrlAndTheWheelZoomAReadOnlyView) {
  QFont font = view.font();
  // The size is set in pixels so that a step can be read back exactly; a font set in points
  // reports a pixel size of -1.
  font.setPixelSize(12);
  view.setFont(font);
  view.setPlainText("text");
  view.setReadOnly(true);
  auto wheel = [&](int angle) {
    QWheelEvent event(QPointF(20, 20), view.viewport()->mapToGlobal(QPointF(20, 20)), {}, {0, angle}, Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
  };
  wheel(120);
  EXPECT_EQ(view.font().pixelSize(), 13);
  wheel(60);
  wheel(60);
  // Each event of 60 is half a notch. The view has to carry the first half over to the second, as
  // wheels with a fine resolution send many small angles; rounding each one by itself would lose
  // them.
  EXPECT_EQ(view.font().pixelSize(), 14) << "half notches add up";
  wheel(-240);
  EXPECT_EQ(view.font().pixelSize(), 12);
}

TEST_F(TextViewTest, DragSelectionGoesOnBeyondTheText) {
  view.setPlainText(QString("line\n").repeated(500));
  const int shown = view.cursorAtPoint(QPoint(10, view.viewport()->height() - 2)).line;
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, PointOf({1, 2}));
  // The pointer is moved once, to 30 pixels below the viewport with the left button held. No
  // further move is sent, so lines selected after this come from the view scrolling by itself.
  QMouseEvent move(QEvent::MouseMove, QPointF(20, view.viewport()->height() + 30), view.viewport()->mapToGlobal(QPointF(20, view.viewport()->height() + 30)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  ASSERT_TRUE(kvtest::WaitFor([&] { return view.caret().line > shown + 3; })) << "held below, the selection goes on";
  const qsizetype reached = view.caret().line;
  EXPECT_EQ(view.anchor(), (TextCursor{1, 2}));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(20, view.viewport()->height() + 30));
  // Time enough for a scroll that had not been stopped to go on and move the caret.
  QTest::qWait(200);
  EXPECT_EQ(view.caret().line, reached) << "released, it stops";
  EXPECT_TRUE(view.viewport()->rect().contains(view.caretRect()));
}

TEST_F(TextViewTest, ResizingKeepsTheFirstCharacterShown) {
  view.setPlainText(QString("word ").repeated(3000) + "\nend");
  for (int i = 0; i < 20; ++i) view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  TextCursor first = view.cursorAtPoint(QPoint(TextView::kMargin, 2));
  ASSERT_GT(first.column, 500);
  for (const int width : {300, 600, 420}) {
    view.resize(width, 300);
    QApplication::processEvents();
    const auto [from, to] = view.rowAround(view.cursorAtPoint(QPoint(TextView::kMargin, 2)));
    // The row now at the top has to contain the character that was first before the resize: 500
    // may fall in a row from 480 to 530, but not in one that ends at 500, since the end belongs to
    // the next row.
    EXPECT_LE(from, first) << width;
    EXPECT_GT(to, first) << width;
    // The next width is checked against the start of the row now shown, which may lie a little
    // before the old first character.
    first = from;
  }
}

// The scroll bar's range follows the rows there are: about as many for Latin text as for
// Chinese, and none when every row is on the screen.
TEST_F(TextViewTest, ScrollBarRangeFollowsTheRowsThereAre) {
  QString latin, chinese, fitting;
  for (int i = 0; i < 60; ++i) {
    latin += QString("line %1 ").arg(i) + QString("some words ").repeated(i % 12) + u'\n';
    chinese += QStringLiteral("第%1行").arg(i) + QStringLiteral("中文的句子").repeated(i % 12) + u'\n';
  }
  for (int i = 0; i < 8; ++i) fitting += QString("a few words on a row of their own, ").repeated(2) + u'\n';
  const struct {
    const char* name;
    QString text;
  } cases[] = {{"latin", latin}, {"chinese", chinese}, {"fitting", fitting}};
  for (const auto& c : cases) {
    view.setPlainText(c.text);
    QApplication::processEvents();
    const qsizetype rows = view.displayedLines().size();
    const QScrollBar* bar = view.verticalScrollBar();
    const int estimated = bar->maximum() + bar->pageStep();
    // The measured rows and not the case's name decide which check applies, since the font settles
    // whether the eight short lines fit.
    if (rows * view.fontMetrics().height() < view.viewport()->height() - 2 * TextView::kMargin) {
      EXPECT_EQ(bar->maximum(), 0) << c.name << ": " << rows << " rows";
      continue;
    }
    // The range may be an estimate: for 100 rows it has to stand for more than 70 and fewer than
    // 130. Text in one script must not be taken for much longer or shorter than it is because of
    // the width of its characters.
    EXPECT_GT(estimated, rows * 7 / 10) << c.name;
    EXPECT_LT(estimated, rows * 13 / 10) << c.name;
  }
}

TEST_F(TextViewTest, ScrollBarStepsMoveByRows) {
  // Lines of very different lengths make the scroll bar's estimate rough.
  QString text;
  // Every fiftieth line has 400 characters and the rest at most four, so the row that a value
  // stands for is hard to tell from the line's number.
  for (int i = 0; i < 3000; ++i) text += (i % 50 == 0 ? QString("long line ").repeated(40) : QString::number(i)) + u'\n';
  view.setPlainText(text);
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
  for (const auto action : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub}) {
    for (int i = 0; i < 60; ++i) {
      const QPoint corner(TextView::kMargin, 2);
      const TextCursor before = view.cursorAtPoint(corner);
      view.verticalScrollBar()->triggerAction(action);
      const TextCursor after = view.cursorAtPoint(corner);
      ASSERT_NE(after, before) << "step " << i;
      const bool down = action == QAbstractSlider::SliderSingleStepAdd;
      const TextCursor rowEnd = view.rowAround(down ? before : after).second;
      // The start of the row that follows: the end of this one if the line goes on, else the start
      // of the next line. A row ending at 45 in a line of 120 is followed by column 45, and one
      // ending at 120 by column 0 of the line below.
      const TextCursor nextRow = rowEnd.column < view.store().lineLength(rowEnd.line) ? rowEnd : TextCursor{rowEnd.line + 1, 0};
      // Going up swaps the two: the row after the new top must be the old top. No step may skip a
      // row, stay put or land inside one, however rough the estimate is.
      ASSERT_EQ(down ? after : before, nextRow) << "one row at a time, step " << i;
    }
  }
}

TEST_F(TextViewTest, AccessibleLinesAreRows) {
  view.setPlainText(QString("word ").repeated(200) + "\nnext");
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
  const QStringList rows = view.displayedLines();
  ASSERT_GT(rows.size(), 3);
  // The text starts with the wrapped line, so the length of its first row is also the offset at
  // which the second row begins.
  const int second = int(rows[0].size());
  const struct {
    int offset;
    QString row;
    int start;
  } cases[] = {
      {second + 2, rows[1], second},
      {second, rows[1], second},  // a row's first character is its own
      {0, rows[0], 0},
  };
  for (const auto& c : cases) {
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(c.offset, QAccessible::LineBoundary, &start, &end), c.row) << c.offset;
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.start + c.row.size());
  }
}

// Assistive technology listens only on a desktop session; the offscreen platform has none.
// Every change assistive technology hears, applied to the text it heard before, gives the
// text after: the removed text is the text that was there, for undo and redo too.
TEST_F(TextViewTest, AccessibilityHearsWhatWasRemoved) {
  struct Heard {
    int at;
    QString removed, inserted;
    bool operator==(const Heard&) const = default;
  };
  // Static because the update handler is a plain function pointer, and a lambda can become one
  // only if it captures nothing.
  static std::vector<Heard> heard;
  QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
    if (event->type() == QAccessible::TextRemoved) {
      auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
      heard.push_back({remove->changePosition(), remove->textRemoved(), {}});
    } else if (event->type() == QAccessible::TextInserted) {
      auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
      heard.push_back({insert->changePosition(), {}, insert->textInserted()});
    } else if (event->type() == QAccessible::TextUpdated) {
      auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
      heard.push_back({update->changePosition(), update->textRemoved(), update->textInserted()});
    }
  });
#ifdef KV_PLATFORM_ACCESSIBILITY
  // What a screen reader's bridge does when one listens.
  QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
  if (platform) platform->setActive(true);
#endif
  if (!QAccessible::isActive()) {
    // The handler is taken out before the skip, which leaves the test at once; otherwise it would
    // go on collecting events from later tests.
    QAccessible::installUpdateHandler(nullptr);
    GTEST_SKIP() << "no assistive technology listens on this platform";
  }
  view.setPlainText("abc def");
  // Drops what setting the text reported, so that the list starts with the edits below and the
  // shadow text starts from what the view holds now.
  heard.clear();
  QString shadow = view.toPlainText();
  // Replays the changes heard on a copy of the old text: what each one says was removed must stand
  // at its position, and the end must equal the view's text. It empties the list for the next
  // round and returns what it checked.
  const auto check = [&](const char* step) {
    for (const Heard& h : heard) {
      EXPECT_EQ(shadow.mid(h.at, h.removed.size()), h.removed) << step;
      shadow.replace(h.at, h.removed.size(), h.inserted);
    }
    EXPECT_EQ(shadow, view.toPlainText()) << step;
    const std::vector<Heard> all = heard;
    heard.clear();
    return all;
  };
  Key(Qt::Key_End);
  Key(Qt::Key_Backspace);
  Keys({{Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier}});
  Key(Qt::Key_Delete);
  QTest::keyClicks(&view, "x");
  Keys({{Qt::Key_Home, Qt::NoModifier}, {Qt::Key_Right, Qt::ShiftModifier}});
  QTest::keyClicks(&view, "y");
  // In "abc def", Backspace takes "f" at 6, the selected "de" goes from 4, "x" comes in at 4, and
  // "y" is typed over the "a" at 0. The last is a single update with both texts and not a removal
  // followed by an insertion.
  EXPECT_EQ(check("edits"), (std::vector<Heard>{{6, "f", ""}, {4, "de", ""}, {4, "", "x"}, {0, "a", "y"}}));
  // The four changes above make four undo steps, so four undos lead back to "abc def" and four
  // redos to "ybc x".
  for (int i = 0; i < 4; ++i) view.undo();
  const std::vector<Heard> undone = check("undo");
  for (int i = 0; i < 4; ++i) view.redo();
  const std::vector<Heard> redone = check("redo");
  QAccessible::installUpdateHandler(nullptr);
#ifdef KV_PLATFORM_ACCESSIBILITY
  if (platform) platform->setActive(false);
#endif
  EXPECT_EQ(view.toPlainText(), "ybc x");
  // Undoing typed text says what it takes out, as redoing a deletion does.
  ASSERT_FALSE(undone.empty());
  // The first undo reverses the newest edit and takes out "y"; the first redo repeats the oldest
  // and takes out "f" again.
  EXPECT_EQ(undone.front().removed, "y");
  ASSERT_FALSE(redone.empty());
  EXPECT_EQ(redone.front().removed, "f");
}

// What a screen reader asks at each caret move, answered as QPlainTextEdit answers it, with the
// platform's accessibility on as when a screen reader listens; at the very end of the text too,
// where a word or a sentence once never came back.
TEST_F(TextViewTest, AccessibleCharactersWordsAndSentencesAsInQPlainTextEdit) {
#ifdef KV_PLATFORM_ACCESSIBILITY
  QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
  if (platform) platform->setActive(true);
#endif
  // Noted before comparing, as the answers are checked in either case; the skip at the end merely
  // marks a run without an active platform.
  const bool active = QAccessible::isActive();
  const QString texts[] = {
      "ab",
      QStringLiteral("One two. Three, four!\n\nco-op e\u0301t\u00e9 a/b\t end.\n中文的句子。第二句？ last"),
  };
  QPlainTextEdit ref;
  ref.setFont(view.font());
  ref.resize(view.size());
  ref.show();
  const std::pair<QAccessible::TextBoundaryType, const char*> boundaries[] = {
      {QAccessible::CharBoundary, "char"},
      {QAccessible::WordBoundary, "word"},
      {QAccessible::SentenceBoundary, "sentence"},
      {QAccessible::ParagraphBoundary, "paragraph"},
      {QAccessible::NoBoundary, "everything"},
  };
  for (const QString& text : texts) {
    view.setPlainText(text);
    ref.setPlainText(text);
    QAccessibleTextInterface* mine = QAccessible::queryAccessibleInterface(&view)->textInterface();
    QAccessibleTextInterface* theirs = QAccessible::queryAccessibleInterface(&ref)->textInterface();
    // Goes up to and including the offset after the last character, which is where the caret
    // stands at the end of the text.
    for (int offset = 0; offset <= text.size(); ++offset) {
      for (const auto& [boundary, name] : boundaries) {
        int start = -1, end = -1, refStart = -1, refEnd = -1;
        const QString got = mine->textAtOffset(offset, boundary, &start, &end);
        const QString expected = theirs->textAtOffset(offset, boundary, &refStart, &refEnd);
        // QTextDocument separates its paragraphs with U+2029 where the view has a line break; one
        // character stands for one, so the offsets need no change.
        EXPECT_EQ(got, QString(expected).replace(QChar::ParagraphSeparator, u'\n')) << name << " at " << offset;
        EXPECT_EQ(start, refStart) << name << " at " << offset;
        EXPECT_EQ(end, refEnd) << name << " at " << offset;
      }
    }
  }
#ifdef KV_PLATFORM_ACCESSIBILITY
  if (platform) platform->setActive(false);
#endif
  if (!active) GTEST_SKIP() << "compared with accessibility off: no assistive technology listens on this platform";
}

// Printed rows of a line laid out a piece at a time are those of the whole line laid out at once.
TEST(PrintedRowsTest, ALongLineWrapsAsWhenLaidOutWhole) {
  const QString lines[] = {
      QString("a few words, ").repeated(900),
      QStringLiteral("中文的句子，没有空格也能换行。").repeated(700),
      QString(3 * TextView::kSegment, u'x'),
  };
  const QFont font;
  for (const QString& line : lines) {
    for (const qreal width : {90.0, 700.0}) {
      QTextLayout whole(line, font);
      // The reference layout takes its wrapping options from the same function as the view, so a
      // difference must come from laying the line out in pieces.
      whole.setTextOption(TextView::rowOption(line));
      whole.beginLayout();
      for (QTextLine row = whole.createLine(); row.isValid(); row = whole.createLine()) row.setLineWidth(width);
      whole.endLayout();
      QStringList expected;
      for (int i = 0; i < whole.lineCount(); ++i) expected << line.mid(whole.lineAt(i).textStart(), whole.lineAt(i).textLength());
      // The lines around the long one show that its rows begin and end cleanly, and that an empty
      // line still prints as one empty row.
      const QStringList rows = kv::PrintedRows(kv::TextStore::fromText("first\n" + line + "\n\nlast"), font, nullptr, width);
      EXPECT_EQ(rows, QStringList() << "first" << expected << "" << "last") << line.left(10).toStdString() << " at " << width;
    }
  }
}

// Copying a selection of many lines goes behind a progress dialog, which can cancel it; then
// the clipboard keeps what it had and a cut removes nothing.
TEST_F(TextViewTest, CopyingManyLinesShowsProgressAndCanBeCancelled) {
  kvtest::FakeUi ui;
  QString text;
  for (int i = 0; i < 3 * TextView::kCopyLinesAtOnce; ++i) text += QStringLiteral("第%1行\n").arg(i);
  view.setPlainText(text);
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view.anchor(), (TextCursor{0, 0}));
  EXPECT_EQ(view.caret(), view.store().end());
  EXPECT_TRUE(ui.progresses.empty()) << "selecting all gathers nothing";
  Key(Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(ui.progresses.size(), 1u);
  EXPECT_EQ(ui.progresses[0]->request.label, QStringLiteral("正在复制选中的文本"));
  // A dialog that appeared but hardly moved would not do: more than five values must arrive, none
  // smaller than the one before, and it must be closed once the copy is done.
  EXPECT_GT(ui.progresses[0]->values.size(), 5u);
  EXPECT_TRUE(std::is_sorted(ui.progresses[0]->values.begin(), ui.progresses[0]->values.end()));
  EXPECT_FALSE(ui.progresses[0]->open);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

  QGuiApplication::clipboard()->setText("before");
  ui.cancelAtStep = 3;
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_EQ(view.toPlainText(), text) << "a cancelled cut removes nothing";
  // The text changes while a long cut gathers it: the clipboard gets the selection as it was,
  // and the cut removes nothing, since what it would remove is no longer what it copied.
  ui.cancelAtStep = 0;
  Key(Qt::Key_A, Qt::ControlModifier);
  ui.onProgress = [&](kvtest::ProgressSeen& progress) {
    // Acts at the third report and no other, while part of the text has been gathered. Appending
    // moves the caret, so everything is selected again: the cut then finds a selection, one line
    // longer than what it copied, and has to leave it.
    if (progress.values.size() != 3) return;
    view.appendLine(QStringLiteral("added"));
    view.setCaret({0, 0});
    view.setCaret(view.store().end(), true);
  };
  Key(Qt::Key_X, Qt::ControlModifier);
  // The hook is removed so that later copies in this test don't change the text as well.
  ui.onProgress = nullptr;
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  EXPECT_EQ(view.toPlainText(), text + QStringLiteral("added\n"));
  // A selection of a few lines is copied at once.
  view.setPlainText(text);
  view.setCaret({0, 0});
  view.setCaret({2, 0}, true);
  Key(Qt::Key_C, Qt::ControlModifier);
  // Still the three from before: the copy, the cancelled cut and the cut during which the text
  // changed.
  EXPECT_EQ(ui.progresses.size(), 3u);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("第0行\n第1行\n"));
}

}  // namespace
