#include "platform/WindowTitle.h"

namespace kv {

namespace {
const QString kMark = QStringLiteral("[*]");
}

QString LiteralTitle(const QString& text) {
  QString title = text;
  return title.replace(kMark, kMark + kMark);
}

QString ShownTitle(const QString& title) {
  // In a run of marks an odd one out, the last, is the placeholder; then pairs become one.
  QString shown = title;
  for (qsizetype at = shown.indexOf(kMark); at != -1; at = shown.indexOf(kMark, at)) {
    qsizetype end = at;
    int count = 0;
    while (shown.indexOf(kMark, end) == end) {
      ++count;
      end += kMark.size();
    }
    if (count % 2) {
      shown.remove(end - kMark.size(), kMark.size());
      end -= kMark.size();
    }
    at = end;
  }
  return shown.replace(kMark + kMark, kMark);
}

}  // namespace kv
