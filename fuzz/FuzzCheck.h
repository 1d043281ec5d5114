#pragma once
// A failed property ends the run the way a crash does, so that libFuzzer keeps the input.
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace kvfuzz {

[[noreturn]] inline void Fail(const char* property, const QString& detail) {
  const QByteArray text = detail.left(2000).toUtf8();
  std::fprintf(stderr, "property failed: %s\n%s\n", property, text.constData());
  std::abort();
}

inline void Require(bool holds, const char* property, const QString& detail = QString()) {
  if (!holds) Fail(property, detail);
}

// Readable form of a text that may hold control characters.
inline QString Escaped(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
      out += c;
    else
      out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
  }
  return out;
}

}  // namespace kvfuzz
