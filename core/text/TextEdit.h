#pragma once
// Places in a text (line and column, in UTF-16 units) and what one edit did to it.
#include <QString>

namespace kv {

struct TextCursor {
  qsizetype line = 0;
  qsizetype column = 0;
  friend bool operator==(const TextCursor&, const TextCursor&) = default;
  friend auto operator<=>(const TextCursor&, const TextCursor&) = default;
};

// What one edit did: the text from `from` to `oldEnd` became the text from `from` to `newEnd`.
struct TextEdit {
  TextCursor from;
  TextCursor oldEnd;
  TextCursor newEnd;
  bool changed() const { return oldEnd != from || newEnd != from; }
};

namespace text_detail {

// Where text with "\n" between its lines ends when put in at from.
inline TextCursor EndOf(TextCursor from, const QString& text) {
  const qsizetype lastBreak = text.lastIndexOf(u'\n');
  if (lastBreak < 0) return {from.line, from.column + text.size()};
  return {from.line + text.count(u'\n'), text.size() - lastBreak - 1};
}

}  // namespace text_detail
}  // namespace kv
