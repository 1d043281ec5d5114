// Copying a selection of a text of any size. A short one goes to the clipboard at once; one of
// many lines is gathered line by line from a snapshot of the text into one string made to its
// size, behind a progress dialog that can be cancelled, so that the window never stops without
// a word, what is copied is the selection as it was asked for whatever happens meanwhile, and
// the memory the gathering took beyond the copy itself goes back to the system.
#include <QClipboard>
#include <QGuiApplication>

#include <malloc.h>

#include "platform/Application.h"
#include "platform/TextView.h"
#include "platform/Ui.h"

namespace kv {

namespace {
constexpr qsizetype kLinesBetweenProgress = 4096;
constexpr int kPermille = 1000;
}  // namespace

bool TextView::copySelection() {
  if (!hasSelection()) return false;
  if (!selectionIsLarge()) {
    QGuiApplication::clipboard()->setText(selectedText());
    return true;
  }
  std::optional<QString> text = gatherLargeSelection();
  const bool copied = text.has_value();
  if (copied) QGuiApplication::clipboard()->setText(*text);
  text.reset();
  malloc_trim(0);
  return copied;
}

std::optional<QString> TextView::gatherLargeSelection() {
  const TextCursor from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  ProgressRequest request;
  request.owner = window();
  request.caption = NoticeCaption();
  request.label = QStringLiteral("正在复制选中的文本");
  request.cancelText = QStringLiteral("取消");
  request.maximum = kPermille;
  request.minimumDurationMs = 300;
  request.resetAtMaximum = false;
  std::unique_ptr<Progress> progress = Ui().progress(request);
  progress->setValue(0);
  try {
    const TextSnapshot text = store_.snapshot();
    // The lines' sizes as the store knows them without decoding: enough room for the copy.
    qsizetype size = 0;
    std::vector<qsizetype> sizes;
    for (qsizetype k = text.chunkOf(from.line); k <= text.chunkOf(to.line); ++k) {
      const TextStore::ChunkInfo chunk = text.chunkInfo(k);
      text.chunkLineSizes(k, sizes);
      for (qsizetype i = 0; i < chunk.lines; ++i) {
        const qsizetype line = chunk.firstLine + i;
        if (line >= from.line && line <= to.line) size += sizes[size_t(i)] + 1;
      }
    }
    QString copy;
    copy.reserve(size);
    for (qsizetype line = from.line; line <= to.line; ++line) {
      const QString whole = text.line(line);
      const qsizetype start = line == from.line ? from.column : 0;
      const qsizetype end = line == to.line ? to.column : whole.size();
      copy += QStringView(whole).mid(start, end - start);
      if (line < to.line) copy += u'\n';
      if ((line - from.line) % kLinesBetweenProgress == 0) {
        progress->setValue(int((line - from.line) * kPermille / (to.line - from.line + 1)));
        if (progress->wasCanceled()) return std::nullopt;
      }
    }
    return copy;
  } catch (const std::bad_alloc&) {
  } catch (const EOutOfMemory&) {
  }
  emit outOfMemory(EOutOfMemory().message());
  return std::nullopt;
}

}  // namespace kv
