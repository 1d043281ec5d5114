// The text view against QPlainTextEdit, the editor whose habits users bring: seeded random edit
// sequences go to both, with the same font, size and wrap, and after every step the text, the
// caret and the anchor must agree. A divergence is shrunk to the fewest steps that still show
// it, and the failure message lists them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <random>

#include "platform/Memo.h"
#include "platform/TextView.h"

namespace {

using kv::TextView;

// Where the view differs on purpose, and how the test keeps the two in step there.
// - QPlainTextEdit's toPlainText turns U+00A0 into a space; the view keeps the character. No
//   sequence types U+00A0.
// - Ctrl+Z, Ctrl+Y: QPlainTextEdit's redo key depends on the desktop's key scheme; both are
//   driven through their undo() and redo() slots, the keys are the view's own tests' concern.
// - Shift+Enter gives a real line break, not QPlainTextEdit's line separator inside a paragraph:
//   a plain-text file has only one kind of line break. No sequence types Shift+Enter.
// - Undoing a paste at the very start of the text leaves QPlainTextEdit's caret at the start
//   of the second line (the end of the first when there is none), the view's where the paste
//   was (Tolerated below).
// - After an undo or a redo, QPlainTextEdit lets the next typed keys join the step before
//   the one undone ("ab", Backspace, undo, "cd", undo gives ""); the view starts a new step.
//   The test tells QPlainTextEdit's document it is unmodified after each undo and redo that
//   changed the text, which starts a new step there too.
// - Backspaces and Deletes in a row make one undo step in the view; QPlainTextEdit splits
//   them where the characters removed did not lie side by side in its buffer (typed ones and
//   ones that were there before). Undoing (redoing) such a step, the test takes
//   QPlainTextEdit's steps until it has put back (taken away) as much, and the view's caret.
// - QPlainTextEdit keeps steps that only moved its caret (after Return typed at the end of the
//   text, after replacing a selection), so that an undo there changes nothing; the test undoes
//   (redoes) on until the text changes, and where there is nothing else to undo it takes the
//   view's caret.

struct Step {
  enum Kind { Type, Key, Paste, Undo, Redo, Append, DoubleClick, TripleClick, ShiftClick, DragTo, Commit } kind;
  QString text;  // typed, pasted or appended
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  // Clicks: at the caret's place before the character at this position, moved by dx pixels.
  int at = 0;
  int dx = 0;
  // DragTo: pressed at the character at `at`, released at this height of the viewport.
  int y = 0;
};

Step Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { return {Step::Key, QString(), key, modifiers}; }
Step With(Step::Kind kind, const QString& text = QString()) { return {kind, text}; }
Step Click(Step::Kind kind, int at, int dx) { return {kind, QString(), Qt::Key_unknown, Qt::NoModifier, at, dx}; }
Step DragFrom(int at, int y) { return {Step::DragTo, QString(), Qt::Key_unknown, Qt::NoModifier, at, 0, y}; }

QString Describe(const Step& s) {
  switch (s.kind) {
    case Step::Type:
      return "type \"" + s.text + "\"";
    case Step::Paste:
      return "paste \"" + QString(s.text).replace('\n', "\\n") + "\"";
    case Step::Undo:
      return "undo";
    case Step::Redo:
      return "redo";
    case Step::Append:
      return "append line \"" + s.text + "\"";
    case Step::Commit:
      return "input method commits \"" + s.text + "\"";
    case Step::ShiftClick:
      return QString("shift+click at %1").arg(s.at);
    case Step::DragTo:
      return QString("drag from %1 to height %2").arg(s.at).arg(s.y);
    case Step::Key:
      return QKeySequence(s.key | s.modifiers).toString(QKeySequence::PortableText);
    case Step::DoubleClick:
    case Step::TripleClick:
      return QString("%1 click at %2%3%4 px").arg(s.kind == Step::DoubleClick ? "double" : "triple").arg(s.at).arg(s.dx < 0 ? "" : "+").arg(s.dx);
  }
  return {};
}

void SendText(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QString one = text[i].isHighSurrogate() && i + 1 < text.size() ? text.mid(i++, 2) : text.mid(i, 1);
    const int key = one[0].unicode() < 0x80 ? one[0].toUpper().unicode() : 0;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &release);
  }
}

class Pair {
 public:
  Pair() {
    ref.setFont(view.font());
    ref.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ref.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    ref.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    for (QWidget* w : {static_cast<QWidget*>(&view), static_cast<QWidget*>(&ref)}) {
      w->resize(420, 300);
      w->show();
    }
    QApplication::processEvents();
  }
  void Reset(const QString& text) {
    view.setPlainText(text);
    ref.setPlainText(text);
    QGuiApplication::clipboard()->setText("clip");
    QApplication::processEvents();
  }
  void Apply(const Step& s) {
    const QString before = view.toPlainText();
    auto both = [&](const std::function<void(QWidget*)>& f) {
      f(&view);
      f(&ref);
    };
    switch (s.kind) {
      case Step::Type:
        both([&](QWidget* w) { SendText(w, s.text); });
        break;
      case Step::Key: {
        QTest::keyClick(&view, s.key, s.modifiers);
        QTest::keyClick(&ref, s.key, s.modifiers);
        break;
      }
      case Step::Paste:
        both([&](QWidget* w) {
          QGuiApplication::clipboard()->setText(s.text);
          QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        });
        break;
      case Step::Undo:
      case Step::Redo: {
        const bool undo = s.kind == Step::Undo;
        const QTextCursor refBefore = ref.textCursor();
        undo ? view.undo() : view.redo();
        undo ? ref.undo() : ref.redo();
        QTextDocument* doc = ref.document();
        auto more = [&] { return undo ? doc->isUndoAvailable() : doc->isRedoAvailable(); };
        while (ref.toPlainText() == before && view.toPlainText() != before && more()) undo ? ref.undo() : ref.redo();
        // A run of removals QPlainTextEdit keeps in several steps: its undo puts back (its redo
        // takes away) less than the view's.
        // Its caret then lies where the last of those steps left it; the view's is taken.
        const qsizetype viewSize = view.toPlainText().size();
        bool split = false;
        for (qsizetype size = ref.toPlainText().size();
             more() && (undo ? before.size() < size && size < viewSize : viewSize < size && size < before.size());
             size = ref.toPlainText().size()) {
          undo ? ref.undo() : ref.redo();
          split = true;
        }
        // Where neither text changed, QPlainTextEdit undid a step that only moved its caret.
        const QTextCursor refAfter = ref.textCursor();
        const bool caretOnly = view.toPlainText() == before && ref.toPlainText() == before &&
                               (refAfter.position() != refBefore.position() || refAfter.anchor() != refBefore.anchor());
        if ((split && ref.toPlainText() == view.toPlainText()) || caretOnly) SyncCaret();
        if (view.toPlainText() != before) doc->setModified(false);
        break;
      }
      case Step::Append:
        kv::MemoAddLine(&view, s.text);
        kv::MemoAddLine(&ref, s.text);
        break;
      case Step::Commit:
        both([&](QWidget* w) {
          QInputMethodEvent commit;
          commit.setCommitString(s.text);
          QApplication::sendEvent(w, &commit);
        });
        break;
      case Step::ShiftClick:
      case Step::DragTo:
      case Step::DoubleClick:
      case Step::TripleClick: {
        QTextCursor c(ref.document());
        c.setPosition(s.at);
        const QPoint shift(s.dx, 0);
        const QPoint points[] = {view.cursorRect(view.store().cursorAt(s.at)).center() + shift, ref.cursorRect(c).center() + shift};
        QWidget* viewports[] = {view.viewport(), ref.viewport()};
        for (int i = 0; i < 2; ++i) {
          if (s.kind == Step::ShiftClick) {
            QTest::mouseClick(viewports[i], Qt::LeftButton, Qt::ShiftModifier, points[i]);
          } else if (s.kind == Step::DragTo) {
            const QPoint to(points[i].x(), s.y);
            QTest::mousePress(viewports[i], Qt::LeftButton, {}, points[i]);
            QMouseEvent move(QEvent::MouseMove, to, viewports[i]->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewports[i], &move);
            QTest::mouseRelease(viewports[i], Qt::LeftButton, {}, to);
          } else {
            QTest::mouseDClick(viewports[i], Qt::LeftButton, {}, points[i]);
            if (s.kind == Step::TripleClick) QTest::mouseClick(viewports[i], Qt::LeftButton, {}, points[i]);
          }
        }
        break;
      }
    }
  }
  // A difference listed at the top after the step; QPlainTextEdit's caret is then set to the
  // view's.
  bool Tolerated(const Step& s) {
    const QTextCursor c = ref.textCursor();
    const bool undonePasteAtStart = s.kind == Step::Undo && view.caret() == kv::TextCursor{} && !view.hasSelection() &&
                                    !c.hasSelection() &&
                                    c.position() == view.store().lineLength(0) + (view.store().lineCount() > 1 ? 1 : 0);
    if (!undonePasteAtStart || view.toPlainText() != ref.toPlainText()) return false;
    SyncCaret();
    return true;
  }
  // QPlainTextEdit's caret and anchor set to the view's.
  void SyncCaret() {
    QTextCursor synced(ref.document());
    synced.setPosition(int(view.store().positionOf(view.anchor())));
    synced.setPosition(int(view.store().positionOf(view.caret())), QTextCursor::KeepAnchor);
    ref.setTextCursor(synced);
  }
  // What differs, or nothing.
  QString Difference() const {
    const QString a = view.toPlainText(), b = ref.toPlainText();
    if (a != b) {
      qsizetype at = 0;
      while (at < std::min(a.size(), b.size()) && a[at] == b[at]) ++at;
      return QString("text differs at %1: view \"%2\", QPlainTextEdit \"%3\"")
          .arg(at)
          .arg(a.mid(std::max<qsizetype>(0, at - 10), 30).replace('\n', "\\n"), b.mid(std::max<qsizetype>(0, at - 10), 30).replace('\n', "\\n"));
    }
    const qsizetype caret = view.store().positionOf(view.caret()), anchor = view.store().positionOf(view.anchor());
    const QTextCursor c = ref.textCursor();
    if (caret != c.position() || anchor != c.anchor()) {
      return QString("caret/anchor: view %1/%2 (line %5, column %6), QPlainTextEdit %3/%4 (line %7, column %8)")
          .arg(caret)
          .arg(anchor)
          .arg(c.position())
          .arg(c.anchor())
          .arg(view.caret().line)
          .arg(view.caret().column)
          .arg(c.blockNumber())
          .arg(c.positionInBlock()) + QString(" top %1 vs %2").arg(const_cast<TextView&>(view).cursorAtPoint(QPoint(5, 5)).line).arg(ref.cursorForPosition(QPoint(5, 5)).blockNumber());
    }
    return {};
  }
  // Runs the steps from the text; the index of the first step after which they differ, or -1.
  int Run(const QString& text, const std::vector<Step>& steps, QString* why) {
    Reset(text);
    for (size_t i = 0; i < steps.size(); ++i) {
      Apply(steps[i]);
      // What a user's next key finds: QPlainTextEdit lays out an edit's paragraphs later.
      QApplication::processEvents();
      const QString d = Difference();
      if (!d.isEmpty() && !Tolerated(steps[i])) {
        if (why) *why = d;
        return int(i);
      }
    }
    return -1;
  }

  TextView view;
  QPlainTextEdit ref;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  QString Word() {
    static const QString latin[] = {"a", "xy", "word", " ", "tab\t", "end.", "co-op", "a/b"};
    static const QString chinese[] = {QStringLiteral("中"), QStringLiteral("文字"), QStringLiteral("，"),
                                      QStringLiteral("测试一下")};
    return Pick(3) == 0 ? chinese[Pick(4)] : latin[Pick(8)];
  }
  Step Next() {
    const Qt::KeyboardModifiers shift = Pick(3) == 0 ? Qt::ShiftModifier : Qt::NoModifier;
    switch (Pick(21)) {
      case 0:
      case 1:
      case 2:
        return With(Step::Type, Word());
      case 3:
        return Press(Qt::Key_Return);
      case 4:
        return Press(Qt::Key_Backspace);
      case 5:
        return Press(Qt::Key_Delete);
      case 6:
        return Press(Pick(2) ? Qt::Key_Left : Qt::Key_Right, shift | (Pick(4) == 0 ? Qt::ControlModifier : Qt::NoModifier));
      case 7:
      case 8:
        return Press(Pick(2) ? Qt::Key_Up : Qt::Key_Down, shift);
      case 9:
        return Press(Pick(2) ? Qt::Key_Home : Qt::Key_End, shift);
      case 10:
        return Press(Pick(2) ? Qt::Key_Home : Qt::Key_End, shift | Qt::ControlModifier);
      case 11:
        return Press(Pick(2) ? Qt::Key_PageUp : Qt::Key_PageDown, shift);
      case 12:
        return Press(Qt::Key_A, Qt::ControlModifier);
      case 13:
        return Press(Pick(2) ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
      case 14: {
        QString text = Word();
        for (int n = Pick(3); n > 0; --n) text += (Pick(2) ? "\n" : "") + Word();
        return With(Step::Paste, text);
      }
      case 15:
        return Press(Qt::Key_V, Qt::ControlModifier);  // what the last cut or copy took
      case 16:
      case 17:
        return With(Step::Undo);
      case 18:
        return With(Step::Redo);
      case 19:
        return With(Step::Append, Word());
      default:
        return With(Step::Commit, Pick(2) ? QStringLiteral("你好") : QStringLiteral("世界"));
    }
  }

 private:
  std::mt19937 rng_;
};

QString SmallText() {
  return QStringLiteral("first line\nsecond line with a few more words that wrap around the width of the view once or twice\n\n"
                        "中文的一行，没有空格也能换行，中文的一行，没有空格也能换行，中文的一行。\nlast");
}

QString ManyChunks() {
  QString text;
  for (int i = 0; i < 3 * kv::TextStore::kChunkLines; ++i) {
    text += QString::number(i) + (i % 7 == 0 ? QString(" words").repeated(i % 40) : QString()) + u'\n';
  }
  return text;
}

// A line longer than several segments, between short ones.
QString LongLine() {
  return "before\n" + QString("a few words, ").repeated(500) + QStringLiteral("中文的句子，没有空格也能换行。").repeated(300) + "\nafter";
}

// The fewest steps, of those given, after which the two still differ.
std::vector<Step> Shrink(Pair& pair, const QString& text, std::vector<Step> steps) {
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (size_t i = 0; i < steps.size(); ++i) {
      std::vector<Step> without = steps;
      without.erase(without.begin() + qsizetype(i));
      const int at = pair.Run(text, without, nullptr);
      if (at >= 0) {
        without.resize(size_t(at) + 1);
        steps = std::move(without);
        smaller = true;
        break;
      }
    }
  }
  return steps;
}

void RunSequences(const QString& text, int sequences, int length, unsigned firstSeed) {
  Pair pair;
  ASSERT_EQ(pair.view.viewport()->size(), pair.ref.viewport()->size());
  for (int n = 0; n < sequences; ++n) {
    Generator gen(firstSeed + unsigned(n));
    std::vector<Step> steps;
    for (int i = 0; i < length; ++i) steps.push_back(gen.Next());
    QString why;
    const int at = pair.Run(text, steps, &why);
    if (at < 0) continue;
    steps.resize(size_t(at) + 1);
    const std::vector<Step> minimal = Shrink(pair, text, steps);
    pair.Run(text, minimal, &why);
    QString list;
    for (const Step& s : minimal) list += "\n  " + Describe(s);
    ADD_FAILURE() << "seed " << firstSeed + unsigned(n) << ": " << why.toStdString() << " after" << list.toStdString();
    return;
  }
}

// Habits one by one: what the view does, which is what QPlainTextEdit does.
TEST(TextViewAgainstPlainTextEdit, Habits) {
  struct Case {
    const char* name;
    QString text;
    std::vector<Step> steps;
    QString expected;  // the text afterwards
    int caret;
    int anchor;
  };
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  QString numbered;
  for (int i = 0; i < 200; ++i) numbered += QString::number(i) + u'\n';
  const Case cases[] = {
      {"up on the first row stays", "", {With(Step::Type, "ab"), Press(Qt::Key_Up), With(Step::Type, "cd")}, "abcd", 4, 4},
      {"down on the last row keeps the selection", "abc", {Press(Qt::Key_End), Press(Qt::Key_Left, shift), Press(Qt::Key_Down)}, "abc", 2, 3},
      {"shift+down on the last row selects to the end", "abc\ndef", {Press(Qt::Key_Down), Press(Qt::Key_Down, shift)}, "abc\ndef", 7, 4},
      {"page up on the first page goes to the first row", "abc\ndef", {Press(Qt::Key_Down), Press(Qt::Key_End), Press(Qt::Key_PageUp)}, "abc\ndef", 3, 3},
      {"page down moves by the rows shown", numbered, {Press(Qt::Key_PageDown)}, numbered, -1, -1},
      {"page down twice", numbered, {Press(Qt::Key_Down), Press(Qt::Key_PageDown), Press(Qt::Key_PageDown)}, numbered, -1, -1},
      {"ctrl+a forgets the goal column", "abcdefghi\nx", {Press(Qt::Key_End), Press(Qt::Key_Down), Press(Qt::Key_A, Qt::ControlModifier), Press(Qt::Key_Up)}, "abcdefghi\nx", 1, 1},
      {"a caret key that does not move keeps the typing one step", "", {With(Step::Type, "ab"), Press(Qt::Key_Left), Press(Qt::Key_Right), With(Step::Type, "cd"), With(Step::Undo)}, "", 0, 0},
      {"typing after a paste is one step with it", "x", {Press(Qt::Key_End), With(Step::Paste, "a\nb"), With(Step::Type, "cd"), With(Step::Undo)}, "x", 1, 1},
      {"typing after a paste that ends a line is a step of its own", "x", {Press(Qt::Key_End), With(Step::Paste, "a\n"), With(Step::Type, "cd"), With(Step::Undo)}, "xa\n", 3, 3},
      {"deleting a selection is a step of its own", "abcdef", {Press(Qt::Key_End), Press(Qt::Key_Left, shift), Press(Qt::Key_Delete), Press(Qt::Key_Backspace), With(Step::Undo)}, "abcde", 5, 5},
      {"backspaces join, a removed line break is a step of its own", "ab\ncd", {Press(Qt::Key_End, Qt::ControlModifier), Press(Qt::Key_Backspace), Press(Qt::Key_Backspace), Press(Qt::Key_Backspace), With(Step::Undo)}, "ab\n", 3, 3},
      {"the caret after undoing a paste over a selection", "hello world", {Press(Qt::Key_End), Press(Qt::Key_Left, shift), Press(Qt::Key_Left, shift), With(Step::Paste, "XY"), With(Step::Undo)}, "hello world", 11, 11},
      {"pasted line and paragraph separators end lines", "", {With(Step::Paste, QString("a") + QChar::LineSeparator + "b" + QChar::ParagraphSeparator + "c")}, "a\nb\nc", 5, 5},
      {"double click on the right half of a word's last letter", "word other", {Click(Step::DoubleClick, 4, -2)}, "word other", 4, 0},
      {"double click past the end of a line", "word other\nnext", {Click(Step::DoubleClick, 10, 40)}, "word other\nnext", 10, 5},
      {"double click in Chinese", QStringLiteral("中文的句子，没有空格"), {Click(Step::DoubleClick, 2, 3)}, QStringLiteral("中文的句子，没有空格"), -1, -1},
      {"double click on separators takes their run", "a...b", {Click(Step::DoubleClick, 2, 1)}, "a...b", 4, 1},
      {"triple click takes the line break", "first line\nsecond", {Click(Step::TripleClick, 3, 0)}, "first line\nsecond", 11, 0},
      {"each input method commit is an undo step", "", {With(Step::Type, "ab"), With(Step::Commit, QStringLiteral("你好")), With(Step::Commit, QStringLiteral("世界")), With(Step::Undo)}, QStringLiteral("ab你好"), 4, 4},
      {"keys typed after a commit join it", "", {With(Step::Type, "ab"), With(Step::Commit, QStringLiteral("你好")), With(Step::Type, "cd"), With(Step::Undo)}, "ab", 2, 2},
      {"a carriage return before a paragraph separator", "", {With(Step::Paste, QString("a\r") + QChar::ParagraphSeparator + "b")}, "a\n\nb", 4, 4},
      {"a carriage return before a line separator", "", {With(Step::Paste, QString("a\r") + QChar::LineSeparator + "b")}, "a\n\nb", 4, 4},
      {"backspace after a combining accent takes the accent", QString("xe\u0301"), {Press(Qt::Key_End), Press(Qt::Key_Backspace)}, "xe", 2, 2},
      {"backspace after a character outside the BMP takes both halves", QString("x\U0001F600"), {Press(Qt::Key_End), Press(Qt::Key_Backspace)}, "x", 1, 1},
      {"delete after backspace is one undo step", "abcd", {Press(Qt::Key_Right), Press(Qt::Key_Right), Press(Qt::Key_Backspace), Press(Qt::Key_Delete), With(Step::Undo)}, "abcd", -1, -1},
      {"shift+click after a double click extends by words", "one two three four", {Click(Step::DoubleClick, 5, 0), Click(Step::ShiftClick, 15, 0)}, "one two three four", -1, -1},
      {"shift+click before a double-clicked word", "one two three four", {Click(Step::DoubleClick, 9, 0), Click(Step::ShiftClick, 1, 0)}, "one two three four", -1, -1},
      {"shift+click after a triple click extends by lines", "first\nsecond\nthird", {Click(Step::TripleClick, 2, 0), Click(Step::ShiftClick, 15, 0)}, "first\nsecond\nthird", 18, 0},
      {"a drag above the top edge selects to the start", "abc def\nghi", {DragFrom(9, -10)}, "abc def\nghi", 0, 9},
      {"a drag into the top margin selects to the start", "abc def\nghi", {DragFrom(9, 1)}, "abc def\nghi", 0, 9},
  };
  Pair pair;
  for (const Case& c : cases) {
    QString why;
    EXPECT_EQ(pair.Run(c.text, c.steps, &why), -1) << c.name << ": " << why.toStdString();
    EXPECT_EQ(pair.view.toPlainText(), c.expected) << c.name;
    if (c.caret >= 0) {
      EXPECT_EQ(pair.view.store().positionOf(pair.view.caret()), c.caret) << c.name;
      EXPECT_EQ(pair.view.store().positionOf(pair.view.anchor()), c.anchor) << c.name;
    }
  }
}

// Enlarged after scrolling to the end, both show the last page full: the same first row, the
// scroll bar at its end.
TEST(TextViewAgainstPlainTextEdit, EnlargingAfterScrollingKeepsTheLastPageFull) {
  QString text;
  for (int i = 0; i < 60; ++i) text += QString::number(i) + (i % 9 == 0 ? QString(" words").repeated(30) : QString()) + u'\n';
  const QSize sizes[] = {{420, 600}, {300, 700}, {420, 1200}};
  Pair pair;
  for (const QSize& size : sizes) {
    pair.Reset(text);
    for (QWidget* w : {static_cast<QWidget*>(&pair.view), static_cast<QWidget*>(&pair.ref)}) {
      w->resize(420, 300);
      QApplication::processEvents();
      QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
      w->resize(size);
    }
    QApplication::processEvents();
    const QPoint corner(kv::TextView::kMargin + 1, kv::TextView::kMargin + 1);
    EXPECT_EQ(pair.view.cursorAtPoint(corner).line, pair.ref.cursorForPosition(corner).blockNumber()) << size.height();
    const QScrollBar* bar = pair.view.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << size.height();
  }
}

// The wheel and the scroll bar move the text as in QPlainTextEdit: quarter notches add up, a
// touchpad scrolls by its angle, Ctrl or Shift makes a notch a page, a click in the trough
// scrolls a page.
TEST(TextViewAgainstPlainTextEdit, WheelAndScrollBarScrollAsMuch) {
  struct Wheel {
    QPoint pixels, angle;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int trough = 0;  // instead of the wheel: clicks in the trough, below (> 0) or above
  };
  const struct {
    const char* name;
    std::vector<Wheel> steps;
  } cases[] = {
      {"four quarter notches", {{{}, {0, -30}}, {{}, {0, -30}}, {{}, {0, -30}}, {{}, {0, -30}}}},
      {"a notch and back", {{{}, {0, -120}}, {{}, {0, -120}}, {{}, {0, 120}}}},
      {"a touchpad's pixels with its angle", {{{0, -48}, {0, -480}}, {{0, -8}, {0, -80}}}},
      {"a touchpad sends more than a page", {{{0, -400}, {0, -4000}}}},
      {"ctrl makes a notch a page", {{{}, {0, -120}, Qt::ControlModifier}, {{}, {0, -120}, Qt::ControlModifier}}},
      {"shift makes a notch a page", {{{}, {0, -120}, Qt::ShiftModifier}, {{}, {0, 60}, Qt::ShiftModifier}}},
      {"a click in the trough", {{{}, {}, Qt::NoModifier, 1}, {{}, {}, Qt::NoModifier, 1}, {{}, {}, Qt::NoModifier, -1}}},
  };
  Pair pair;
  for (const auto& c : cases) {
    pair.Reset(QString("line\n").repeated(500));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Wheel& w = c.steps[i];
      for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(&pair.view), static_cast<QAbstractScrollArea*>(&pair.ref)}) {
        if (w.trough != 0) {
          area->verticalScrollBar()->triggerAction(w.trough > 0 ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
          continue;
        }
        QWheelEvent event(QPointF(50, 50), area->viewport()->mapToGlobal(QPointF(50, 50)), w.pixels, w.angle, Qt::NoButton,
                          w.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &event);
      }
      QApplication::processEvents();
      const QPoint corner(kv::TextView::kMargin + 1, kv::TextView::kMargin + 1);
      EXPECT_EQ(pair.view.cursorAtPoint(corner).line, pair.ref.cursorForPosition(corner).blockNumber()) << c.name << ", step " << i + 1;
    }
  }
}

// A drag onto the row half shown at the bottom selects there without scrolling, as in
// QPlainTextEdit: only a pointer held beyond the text scrolls.
TEST(TextViewAgainstPlainTextEdit, ADragInsideTheTextDoesNotScroll) {
  Pair pair;
  pair.Reset(QString("line\n").repeated(100));
  const QPoint corner(kv::TextView::kMargin + 1, kv::TextView::kMargin + 1);
  for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(&pair.view), static_cast<QAbstractScrollArea*>(&pair.ref)}) {
    QWidget* viewport = area->viewport();
    const QPoint from(20, 10), to(20, viewport->height() - 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
  }
  EXPECT_EQ(pair.view.cursorAtPoint(corner).line, 0);
  EXPECT_EQ(pair.ref.cursorForPosition(corner).blockNumber(), 0);
  EXPECT_EQ(pair.Difference(), QString());
}

TEST(TextViewAgainstPlainTextEdit, SmallText) { RunSequences(SmallText(), 300, 40, 1000); }

TEST(TextViewAgainstPlainTextEdit, LongLine) { RunSequences(LongLine(), 30, 40, 9000); }

TEST(TextViewAgainstPlainTextEdit, ManyChunks) { RunSequences(ManyChunks(), 60, 40, 5000); }

}  // namespace
