// Zooming a TextView as text editors do: Ctrl++ and Ctrl+- step the text through a list of
// sizes, Ctrl+0 goes back to the size the view was given, and Ctrl with the wheel zooms a
// read-only view (an editable one pages with it, as QPlainTextEdit does). Views that follow the
// session's zoom (record windows, the generators' memos) all show the size last chosen in any
// of them, new ones too, until the program ends; nothing of it is saved.
#include <QFontInfo>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/TextView.h"

namespace kv {

namespace {

constexpr int kSizes[] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 32, 36, 42, 48, 56, 64, 72};
constexpr int kSizeCount = int(std::size(kSizes));

int g_sessionSteps = 0;

std::vector<QPointer<TextView>>& SessionViews() {
  static std::vector<QPointer<TextView>> views;
  return views;
}

// Where a font's pixel size stands in the list: the first size not smaller.
int SizeIndex(const QFont& font) {
  const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  return int(std::lower_bound(std::begin(kSizes), std::end(kSizes), pixels) - std::begin(kSizes));
}

}  // namespace

int TextView::zoomKey(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (mods != Qt::ControlModifier) return 0;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return 1;
    case Qt::Key_Minus:
      return -1;
    case Qt::Key_0:
      return kZoomReset;
    default:
      return 0;
  }
}

void TextView::followSessionZoom() {
  std::erase_if(SessionViews(), [](const QPointer<TextView>& view) { return view.isNull(); });
  SessionViews().push_back(this);
  followsSession_ = true;
  applyZoom(g_sessionSteps);
}

void TextView::zoomBy(int steps) {
  if (zoomSteps_ == 0) baseFont_ = font();
  const int base = std::min(SizeIndex(baseFont_), kSizeCount - 1);
  const int next = steps == kZoomReset ? 0 : std::clamp(zoomSteps_ + steps, -base, kSizeCount - 1 - base);
  if (!followsSession_) return applyZoom(next);
  g_sessionSteps = next;
  for (const QPointer<TextView>& view : SessionViews()) {
    if (view) view->applyZoom(next);
  }
}

void TextView::applyZoom(int steps) {
  if (steps == zoomSteps_) return;
  if (zoomSteps_ == 0) baseFont_ = font();
  zoomSteps_ = steps;
  QFont zoomed = baseFont_;
  if (steps != 0) {
    const int base = std::min(SizeIndex(baseFont_), kSizeCount - 1);
    zoomed.setPixelSize(kSizes[std::clamp(base + steps, 0, kSizeCount - 1)]);
  }
  setFont(zoomed);
}

}  // namespace kv
