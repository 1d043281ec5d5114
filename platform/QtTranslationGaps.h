#pragma once
// Texts of Qt's own windows that its Simplified-Chinese translation leaves English or gets
// wrong: the file dialog's type column names a folder "Folder" (Qt 6 looks the word up under
// a context the translation does not have yet) and heads the size column "体积" (a body's
// volume). Installed after Qt's translation, so it is asked first and answers only for these.
#include <QTranslator>

namespace kv {

class QtTranslationGaps final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override;
  bool isEmpty() const override { return false; }
};

}  // namespace kv
