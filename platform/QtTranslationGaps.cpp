/*
 * Answers a translation request from a fixed table, in which context and source text must both
 * match exactly; anything else gets a null string, on which Qt asks the next installed translator.
 */
#include "platform/QtTranslationGaps.h"

#include <cstring>

namespace kv {

QString QtTranslationGaps::translate(const char* context, const char* sourceText, const char*, int) const {
  struct Text {
    const char* context;
    const char* source;
    const char16_t* chinese;
  };
  static const Text texts[] = {
      {"QAbstractFileIconProvider", "Folder", u"文件夹"},
      {"QAbstractFileIconProvider", "Drive", u"驱动器"},
      {"QAbstractFileIconProvider", "Shortcut", u"快捷方式"},
      {"QAbstractFileIconProvider", "Unknown", u"未知"},
      {"QFileSystemModel", "Size", u"大小"},
  };
  // strcmp must not be given a null pointer.
  if (!context || !sourceText) return QString();
  for (const Text& text : texts)
    if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, sourceText) == 0)
      return QString::fromUtf16(text.chinese);
  return QString();
}

}  // namespace kv
