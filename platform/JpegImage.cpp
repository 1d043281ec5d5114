#include "platform/JpegImage.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

namespace kv {
namespace {

// Guards against headers of corrupt files that announce huge pictures.
constexpr qint64 kMaxPixels = qint64(1) << 26;

struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool warned;
};

ErrorManager* Manager(j_common_ptr cinfo) { return reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  ErrorManager* manager = Manager(cinfo);
  manager->pub.format_message(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

// A warning (e.g. premature end of data) means the picture is damaged: keep the first one.
void EmitMessage(j_common_ptr cinfo, int level) {
  ErrorManager* manager = Manager(cinfo);
  if (level >= 0 || manager->warned) return;
  manager->warned = true;
  manager->pub.format_message(cinfo, manager->message);
}

void OutputMessage(j_common_ptr) {}

struct Decoding {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  QImage image;
};

// Only plain data lives in this frame, so that the longjmp out of libjpeg skips no destructor;
// everything that outlives it is reached through `d`.
bool Run(Decoding& d, const QByteArray& data) {
  if (setjmp(d.error.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d.cinfo, TRUE);
  d.cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d.cinfo);
  const qint64 width = d.cinfo.output_width;
  const qint64 height = d.cinfo.output_height;
  if (d.cinfo.output_components != 3 || width * height > kMaxPixels) {
    std::snprintf(d.error.message, sizeof d.error.message, "Unsupported JPEG picture (%lldx%lld)",
                  static_cast<long long>(width), static_cast<long long>(height));
    return false;
  }
  d.image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB888);
  if (d.image.isNull()) {
    std::snprintf(d.error.message, sizeof d.error.message, "Insufficient memory for JPEG picture");
    return false;
  }
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row = d.image.scanLine(static_cast<int>(d.cinfo.output_scanline));
    jpeg_read_scanlines(&d.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&d.cinfo);
  return !d.error.warned;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& data, QString* error) {
  Decoding d{};
  d.cinfo.err = jpeg_std_error(&d.error.pub);
  d.error.pub.error_exit = ErrorExit;
  d.error.pub.emit_message = EmitMessage;
  d.error.pub.output_message = OutputMessage;
  const bool ok = Run(d, data);
  jpeg_destroy_decompress(&d.cinfo);
  if (ok) {
    if (error) error->clear();
    return d.image;
  }
  if (error) *error = QString::fromLocal8Bit(d.error.message);
  return QImage();
}

}  // namespace kv
