#pragma once
// JPEG pictures decoded with libjpeg itself, independent of Qt's image plug-ins.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kv {

// Decodes a whole JPEG file held in memory into an RGB888 image (greyscale files too). Corrupt
// or truncated data, including data that libjpeg would only warn about, gives a null image and
// libjpeg's message in *error (when error is not null); nothing is printed.
QImage DecodeJpeg(const QByteArray& data, QString* error);

}  // namespace kv
