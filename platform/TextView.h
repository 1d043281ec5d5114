#pragma once
// A plain-text editor over kv::TextStore that lays out only what it shows: word wrap at the
// viewport's width, a vertical scroll bar whose range is estimated from the lines' lengths, and
// a line of millions of characters cut into segments that are laid out one by one. It keeps
// the habits of QPlainTextEdit, the editor users know. Its parts: TextView.cpp (text, edits, undo
// steps, clipboard), TextViewKeys.cpp, TextViewMouse.cpp, TextViewInputMethod.cpp,
// TextViewSegments.cpp, TextViewRowStarts.cpp (where a long line's rows begin), TextViewRows.cpp
// (layouts), TextViewScroll.cpp, TextViewLongRows.cpp (a long line's rows for the scroll bar),
// TextViewPaint.cpp, TextViewCopy.cpp (big selections), TextViewZoom.cpp, TextViewAccessible.
#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/text/TextStore.h"

class QKeyEvent;
class QMenu;
class QTimer;

namespace kv {

class TextView : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText NOTIFY textChanged USER true)
  Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
  Q_PROPERTY(bool tabChangesFocus READ tabChangesFocus WRITE setTabChangesFocus)

 public:
  explicit TextView(QWidget* parent = nullptr);
  ~TextView() override;

  const TextStore& store() const { return store_; }
  QString toPlainText() const;
  // Replaces the text, forgetting the undo history; the caret goes to the start.
  void setPlainText(const QString& text);
  // Replaces the text with the store's.
  void setStore(TextStore store);
  // Hands the text over, undo history and all, leaving the view empty.
  TextStore takeStore();
  // Takes what the builder has ready (see TextStore::takeFrom); the first call replaces the text
  // and forgets the undo history. Until the builder has finished and been taken from, the text
  // can be read and selected but not edited.
  qsizetype takeFrom(TextStoreBuilder& builder);
  // One item at the end like kv::MemoAddLine; the caret moves to the end. Called by the program,
  // which reports want of memory itself: throws EOutOfMemory then, the text as it was.
  void appendLine(const QString& item);
  // A record: the header, a store's whole text and the separator, each as one item, sharing the
  // store's chunks (TextStore::appendLine); all of it, or nothing and EOutOfMemory.
  void appendRecord(const QString& header, const TextStore& body, const QString& separator);

  TextCursor caret() const { return caret_; }
  TextCursor anchor() const { return anchor_; }
  void setCaret(TextCursor caret, bool keepAnchor = false);
  bool hasSelection() const { return caret_ != anchor_; }
  QString selectedText() const;
  // Typed text in place of the selection, as one step with the next typed keys.
  void insertText(const QString& text);
  // Text in place of the selection as an undo step of its own (a paste).
  void replaceSelectionWith(const QString& text);
  // The start and the end of the row on the screen that holds the cursor.
  std::pair<TextCursor, TextCursor> rowAround(TextCursor cursor);
  // The word a double click selects at the cursor (QTextCursor's start and end of the word).
  std::pair<TextCursor, TextCursor> wordAround(TextCursor at);
  // The place of the text at a point of the viewport.
  TextCursor cursorAtPoint(QPoint point) { return cursorAt(point); }

  // Zoom: steps through the text sizes from the font the view was given (Ctrl++, Ctrl+-; Ctrl
  // with the wheel in a read-only view), kZoomReset back to it (Ctrl+0).
  void zoomBy(int steps);
  static constexpr int kZoomReset = 1000;
  int zoomSteps() const { return zoomSteps_; }
  // Shows the session's zoom, and zooms with every view that follows it.
  void followSessionZoom();

  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);
  bool tabChangesFocus() const { return tabChangesFocus_; }
  void setTabChangesFocus(bool on) { tabChangesFocus_ = on; }

  // What the layouts kept for the rows hold in memory, estimated; between events no more than
  // kLayoutBytes.
  qsizetype layoutCacheBytes() const;
  static constexpr qsizetype kLayoutBytes = qsizetype(64) << 20;

  // The rows as the screen shows them at the current width.
  QStringList displayedLines();
  // How a row layout of the text wraps and sets tabs, on the screen and on paper.
  static QTextOption rowOption(const QString& text);
  // Where the caret is drawn, in the viewport's coordinates.
  QRect caretRect();
  // Where the caret would be drawn at the cursor; above or below the viewport when it is off it.
  QRect cursorRect(TextCursor cursor);
  QMenu* createStandardContextMenu();
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // A selection of so many lines is copied line by line behind a progress dialog.
  static constexpr qsizetype kCopyLinesAtOnce = 20000;
  // Space around the text: left and right, above the first row and below the last.
  static constexpr int kMargin = 4;
  // A line longer than this is laid out in segments of about this many units.
  static constexpr qsizetype kSegment = 4096;
  // How many segments before one are laid out to find where its rows begin.
  static constexpr qsizetype kChainedSegments = 32;

 public slots:
  void undo();
  void redo();
  void cut();
  void copy();
  void paste();
  void selectAll();
  void clear();

 signals:
  void textChanged();
  void cursorPositionChanged();
  void selectionChanged();
  void undoAvailable(bool available);
  void redoAvailable(bool available);
  void copyAvailable(bool available);
  // An edit failed for want of memory; the text is as it was.
  void outOfMemory(const QString& message);
  // One edit (typed, pasted, cut, undone, appended): the text from edit.from to edit.oldEnd
  // became the text from edit.from to edit.newEnd; emitted before textChanged.
  void edited(const kv::TextEdit& edit);
  // The whole text was replaced (setPlainText, setStore, takeStore, a first takeFrom).
  void textReplaced();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // A row on the screen: row `row` of segment `segment` of line `line`.
  struct RowPos {
    qsizetype line = 0;
    qsizetype segment = 0;
    int row = 0;
    friend bool operator==(const RowPos&, const RowPos&) = default;
    friend auto operator<=>(const RowPos&, const RowPos&) = default;
  };
  struct Layout {
    std::unique_ptr<QTextLayout> layout;
    qsizetype start = 0;  // the segment's first column
    int preeditAt = -1;   // where the preedit text was put in, or -1
    // How many of the layout's rows, from the first, are the segment's. A segment that another
    // follows is laid out to the next cut, and the last row there is the next segment's first.
    int rows = 0;
    quint64 used = 0;
    qsizetype bytes = 0;  // what it holds in memory, estimated
  };
  struct Key {
    qsizetype line;
    qsizetype segment;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<qsizetype>()(k.line * 8191 + k.segment); }
  };

  // Text and segments of the lines most recently asked for.
  struct LineInfo {
    QString text;
    bool hasText = false;           // the text is fetched again after an edit
    std::vector<qsizetype> starts;  // each segment's first column, cut by the text alone
    // Where each segment's rows begin at the current width (see segmentBegin), -1 until known.
    std::vector<qsizetype> begins;
    // begins up to this segment are those the whole line laid out at once would have; beyond,
    // a known one may have been guessed from a few segments before it (see rowStartsStep).
    qsizetype exactBegins = 0;
    // After an edit, where the segments after it began before, moved by the edit (-1: unknown).
    std::vector<qsizetype> shiftedBegins;
  };
  // A long line's width in pixels, of so many units.
  struct LongLine {
    qreal width = 0;
    qsizetype units = 0;
  };
  const LineInfo& lineInfo(qsizetype line);
  QString fetchLine(qsizetype line);
  Layout& layoutOf(qsizetype line, qsizetype segment);
  void dropLeastRecentLayouts();
  void dropFarthestLayouts();
  std::unique_ptr<QTextLayout> makeLayout(const QString& text, int preeditAt, const QString& preedit) const;
  qsizetype segmentOf(qsizetype line, qsizetype column);
  qsizetype segmentBegin(qsizetype line, qsizetype segment);
  qsizetype laidOutBegin(qsizetype line, qsizetype segment, bool keep);
  qsizetype segmentEnd(qsizetype line, qsizetype segment) { return segmentBegin(line, segment + 1); }
  qsizetype segmentCount(qsizetype line) { return qsizetype(lineInfo(line).starts.size()); }
  void forgetSegmentBegins();
  // Finds where every segment's rows begin in the long lines while the window is idle
  // (TextViewRowStarts.cpp), so that a jump anywhere lays out only the segments it shows.
  void startRowStarts();
  void rowStartsStep();
  // The layout's position of a column of the segment, and back.
  int toLayout(const Layout& layout, qsizetype column) const;
  qsizetype fromLayout(const Layout& layout, int position) const;
  int rowCount(qsizetype line, qsizetype segment);
  bool nextRow(RowPos& pos);
  bool previousRow(RowPos& pos);
  RowPos rowOf(TextCursor cursor);
  RowPos rowHolding(TextCursor cursor);
  TextCursor cursorAt(QPoint point);
  int lineWidth() const;
  int rowHeight() const;
  int visibleRows() const;

  // Estimated rows, for the scroll bar.
  // A line's rows from its size hint, or from its measured width when it is a long one.
  qsizetype estimatedLineRows(qsizetype line, qsizetype sizeHint) const;
  // Measures a long line whose width is not known yet (TextViewLongRows.cpp).
  void measureLongLine(qsizetype line, QStringView text);
  // After an edit within the line, which is now text: so many units removed, inserted put in.
  void adjustLongLine(qsizetype line, QStringView text, qsizetype removed, QStringView inserted);
  // After an edit that ended or joined lines: the new line, which is text, holds the text of the
  // old line `before` up to fromColumn, then text put in up to insertedEnd, then the rest of the
  // old line `after`; the old text counts as wide as its line was on average.
  void joinLongLine(qsizetype line, QStringView text, std::optional<LongLine> before, qsizetype fromColumn,
                    qsizetype insertedEnd, std::optional<LongLine> after);
  qreal textAdvance(QStringView text);
  void longLineRemeasured(qsizetype line);
  void refreshRowIndex();
  qreal measuredUnitWidth();
  qsizetype estimatedRows(qsizetype units) const;
  qsizetype estimatedRowOf(const RowPos& pos);
  RowPos rowAtEstimate(qsizetype row);
  void updateScrollBar();
  void scrollToRow(RowPos top);
  qreal rowPixels(const RowPos& pos);
  RowPos topShowingLast(RowPos bottom, qreal height);
  qreal lastPageHeight() const;
  int pageRows();
  // Whether the text's last row lies on the screen; looks at the rows on the screen only.
  bool endShown();
  bool rowShown(const RowPos& row);
  void ensureCaretVisible();
  void scrollBarAction(int action);
  void relayoutKeepingTop();

  template <class F>
  bool guarded(F&& handle);
  // The zoom a key asks for: a step, kZoomReset, or 0 for none.
  static int zoomKey(const QKeyEvent* event);
  void applyZoom(int steps);
  bool handleEvent(QEvent* event);

  // Every edit goes through here: reports running out of memory (by outOfMemory, or by throwing
  // when the caller reports it), keeps the views of the text up to date, emits the signals.
  template <class F>
  bool edit(F&& change, bool throwing = false);
  void afterEdit(const TextEdit& edit);
  void forgetLayouts(qsizetype fromLine);
  void forgetLayoutsOf(qsizetype line);
  static std::vector<qsizetype> cutAgain(const QString& text, const std::vector<qsizetype>* before, qsizetype keep,
                                         const std::vector<qsizetype>* after, qsizetype oldEnd, qsizetype newEnd,
                                         qsizetype* restart, qsizetype* kept);
  void resegment(qsizetype line, qsizetype from, qsizetype oldEnd, qsizetype newEnd);
  void resegmentLines(const TextEdit& edit);
  void afterReset();
  void replaceSelection(const QString& text, TextStore::Merge merge);
  void pasteText(const QString& text);
  static QString normalized(const QString& text);
  void removeTyped();
  void moveCaret(TextCursor to, bool keepAnchor, bool keepGoalX = false);
  void selectionMaybeChanged(TextCursor oldCaret, TextCursor oldAnchor);
  // The whole screen painted again, or only marked so while an edit holds the updates back.
  void updateViewport();
  // The pixel rows the rows of a line take on the screen, from its first row shown to its
  // last or the screen's bottom; empty at the bottom when none is shown.
  std::pair<int, int> lineBand(qsizetype line);
  TextCursor wordStart(TextCursor cursor);
  TextCursor wordEnd(TextCursor cursor);
  TextCursor previousPosition(TextCursor cursor);
  TextCursor codePointBefore(TextCursor cursor);
  TextCursor layoutStep(TextCursor cursor, bool forward, QTextLayout::CursorMode mode);
  TextCursor lineEndWithBreak(qsizetype line);
  TextCursor nextPosition(TextCursor cursor);
  // Where a move by rows lands, or nothing when there are not as many rows.
  std::optional<TextCursor> verticalMove(TextCursor from, int rows, qreal x);
  TextCursor cursorInRow(const RowPos& pos, qreal x);
  // Scrolls a page; where the caret goes, or nothing when it stays.
  std::optional<TextCursor> pageMove(bool down, qreal x);
  qreal rowY(const RowPos& row);
  // Where the top row begins on the screen: below a margin at the very top.
  static qreal topY(const RowPos& top) { return top == RowPos{} ? kMargin : 0; }
  TextCursor rowStart(TextCursor cursor, bool end);
  qreal caretX();
  void putSelectionOnX11();
  bool selectionIsLarge() const { return std::abs(caret_.line - anchor_.line) >= kCopyLinesAtOnce; }
  // Puts the selection on the clipboard; false when it was cancelled or memory ran out.
  bool copySelection();
  std::optional<QString> gatherLargeSelection();
  bool preeditTakesClick(QPoint point);
  void dragTo(QPoint point);
  void dragCaretTo(TextCursor to);
  void autoScrollStep();
  void restartBlink();

  TextStore store_;
  TextCursor caret_;
  TextCursor anchor_;
  qreal goalX_ = -1;
  RowPos top_;
  bool readOnly_ = false;
  bool tabChangesFocus_ = true;
  bool settingScrollBar_ = false;
  // The line width of the layouts, to know when a resize needs them made again.
  int laidOutWidth_ = -1;
  qreal wheelRows_ = 0;
  int wheelPixels_ = 0;
  // The caret's height on the screen that a run of page moves keeps, or -1.
  qreal pageY_ = -1;
  enum class EditKind { Other, Insert, Remove };
  EditKind lastEdit_ = EditKind::Other;

  // What assistive technology is told the edit under way removed.
  QString removedText_;
  // Counts the changes of the text, so that a long cut notices one made while it copied.
  quint64 editSerial_ = 0;
  QString preedit_;
  int preeditCursor_ = 0;

  std::unordered_map<Key, Layout, KeyHash> layouts_;
  quint64 useCounter_ = 0;
  // At least what the layouts hold: their bytes when last counted and those made since.
  qsizetype layoutBytesBound_ = 0;
  bool layoutsTrimPosted_ = false;
  std::unordered_map<qsizetype, LineInfo> lines_;
  QTimer* rowStarts_ = nullptr;

  // Per chunk of the store: its serial and its estimated rows at rowWidthChars_.
  std::vector<quint64> chunkSerials_;
  std::vector<qsizetype> chunkRows_;
  std::vector<qsizetype> chunkRowStarts_;
  qsizetype rowWidthChars_ = 0;
  // What measuredUnitWidth found, and in how many units of the text (-1: to measure).
  qreal unitWidth_ = 1;
  qsizetype sampledUnits_ = -1;
  int rowIndexWidth_ = 0;
  bool rowIndexDirty_ = true;
  // The one chunk whose rows may have changed since the index was right (an edit within a line),
  // or -1; then only that chunk is counted again.
  qsizetype editedChunk_ = -1;
  // The width of each long line in pixels, measured when it was first fetched, and the
  // characters' advances that measure it (-1 until looked up).
  std::unordered_map<qsizetype, LongLine> longLineWidths_;
  std::vector<float> advances_;
  bool rowsRemeasured_ = false;

  // Selecting with the mouse: by characters, words (double click) or lines (triple click).
  enum class Unit { Char, Word, Line };
  Unit dragUnit_ = Unit::Char;
  // The unit of the last click, by which Shift and a click extend the selection.
  Unit clickUnit_ = Unit::Char;
  bool dragging_ = false;
  TextCursor dragOrigin_;
  QBasicTimer tripleClick_;
  // Selecting with the pointer held beyond the text's top or bottom.
  static constexpr int kAutoScrollMs = 100;
  QBasicTimer autoScroll_;
  QPoint dragPoint_;
  QPoint tripleClickPoint_;
  QBasicTimer blink_;
  bool caretShown_ = true;
  // An edit within one line paints only that line's rows when nothing else on the screen moved.
  bool holdUpdates_ = false;
  bool updateHeld_ = false;
  // Zoom steps from baseFont_, the font the view had before it was zoomed.
  int zoomSteps_ = 0;
  QFont baseFont_;
  bool followsSession_ = false;
  qreal wheelZoom_ = 0;
};

}  // namespace kv
