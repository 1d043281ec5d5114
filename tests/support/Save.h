#pragma once
// A save as the program makes one (platform/TextFile.h), of a text or of bytes, without the
// questions of a window.
#include <QByteArray>
#include <QString>

#include <algorithm>

#include "core/Cp936.h"
#include "platform/TextFile.h"

namespace kvtest {

// The bytes handed over in pieces, as the text store hands over its chunks.
inline kv::FileIdentity SaveBytes(const QString& path, const QByteArray& bytes) {
  kv::TextFileSave save(path);
  return save.commit([&](const kv::ByteSink& sink) {
    for (qsizetype at = 0; at < bytes.size(); at += 65536) sink(bytes.constData() + at, std::min<qsizetype>(65536, bytes.size() - at));
  });
}

inline kv::FileIdentity SaveText(const QString& path, const QString& text) { return SaveBytes(path, kv::EncodeCp936(text)); }

}  // namespace kvtest
