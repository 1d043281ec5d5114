// The JPEG decoder on libjpeg: the program's ripple figure, colour order, and damaged data.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/JpegImage.h"

namespace {

// Reads the figure from the resources built into the program; a failed open gives an empty array,
// which the callers assert against before they decode.
QByteArray RippleJpeg() {
  QFile file(QStringLiteral(":/resources/ripple.jpg"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An RGB picture encoded by libjpeg at full quality without chroma subsampling.
QByteArray EncodeRgb(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  // A null buffer and zero size make jpeg_mem_dest allocate the output itself and grow it as
  // needed, so this function must free it at the end.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
  cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. They also turn on chroma
  // subsampling, so the sampling factors can be set to 1 only after this call.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  for (int i = 0; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes a non-const row pointer but only reads from it. Passing one scan line at a
    // time also steps over any padding Qt puts at the end of a row.
    auto row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Buffer and size are final only after jpeg_finish_compress. QByteArray copies the bytes, so the
  // buffer can then be freed.
  QByteArray data(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  std::free(buffer);
  return data;
}

// Offset of the first marker `code` (0xFF code) in a JPEG file; its segment follows.
qsizetype MarkerAt(const QByteArray& jpeg, unsigned char code) {
  // A plain byte search for the first match, not a walk over the segments; it gives -1 when there
  // is none.
  return jpeg.indexOf(QByteArray("\xFF") + char(code));
}

}  // namespace

TEST(DecodeJpeg, RippleFigureIsABlackLineDrawingOnWhite) {
  const QByteArray data = RippleJpeg();
  ASSERT_FALSE(data.isEmpty()) << "the figure is not among the program's resources";
  // Filled beforehand so that the check for an empty string proves a successful decode clears the
  // old message.
  QString error = QStringLiteral("unchanged");
  const QImage image = kv::DecodeJpeg(data, &error);
  ASSERT_FALSE(image.isNull()) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(image.size(), QSize(280, 129));
  EXPECT_EQ(image.format(), QImage::Format_RGB888);

  int white = 0;
  int black = 0;
  int tinted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      const int grey = qGray(pixel);
      if (grey >= 235) ++white;
      if (grey <= 60) ++black;
      if (qAbs(qRed(pixel) - qBlue(pixel)) > 8 || qAbs(qGreen(pixel) - qBlue(pixel)) > 8) ++tinted;
    }
  // 280 × 129 gives 36120 pixels: more than 28896 must be white, and between 722 and 7224 black.
  const int pixels = image.width() * image.height();
  EXPECT_GT(white, pixels * 8 / 10);
  EXPECT_GT(black, pixels / 50);    // the lines are there ...
  EXPECT_LT(black, pixels / 5);     // ... and thin
  EXPECT_EQ(tinted, 0);             // black on white, nothing coloured
  // The two axes cross near the lower left corner: a long dark column and a long dark row.
  auto darkRun = [&image](QPoint from, QPoint step, int count) {
    // Counts all dark pixels along the line, so a gap lowers the total but does not restart it.
    int dark = 0;
    for (QPoint p = from; count-- > 0; p += step) dark += qGray(image.pixel(p)) < 128;
    return dark;
  };
  int bestColumn = 0;
  for (int x = 0; x < 40; ++x) bestColumn = std::max(bestColumn, darkRun({x, 0}, {0, 1}, 129));
  int bestRow = 0;
  for (int y = 80; y < 129; ++y) bestRow = std::max(bestRow, darkRun({0, y}, {1, 0}, 280));
  EXPECT_GT(bestColumn, 90);
  EXPECT_GT(bestRow, 240);
}

TEST(DecodeJpeg, KeepsTheColourChannelsInOrder) {
  // Each colour fills one 8 × 8 block, the unit JPEG transforms, so without subsampling no colour
  // bleeds into its neighbour. Swapped red and blue would turn 220, 20, 30 into 30, 20, 220, far
  // outside the tolerance of 6.
  QImage picture(24, 8, QImage::Format_RGB888);
  const QColor colours[] = {QColor(220, 20, 30), QColor(20, 200, 40), QColor(30, 40, 210)};
  for (int i = 0; i < 3; ++i)
    for (int y = 0; y < 8; ++y)
      for (int x = 8 * i; x < 8 * i + 8; ++x) picture.setPixelColor(x, y, colours[i]);
  QString error;
  const QImage image = kv::DecodeJpeg(EncodeRgb(picture), &error);
  ASSERT_FALSE(image.isNull()) << error.toStdString();
  ASSERT_EQ(image.size(), picture.size());
  for (int i = 0; i < 3; ++i) {
    const QColor got = image.pixelColor(8 * i + 4, 4);
    EXPECT_NEAR(got.red(), colours[i].red(), 6) << i;
    EXPECT_NEAR(got.green(), colours[i].green(), 6) << i;
    EXPECT_NEAR(got.blue(), colours[i].blue(), 6) << i;
  }
}

TEST(DecodeJpeg, DamagedDataGivesANullImageAndAMessage) {
  const QByteArray good = RippleJpeg();
  ASSERT_FALSE(good.isEmpty());
  const qsizetype sof = MarkerAt(good, 0xC0);
  const qsizetype dht = MarkerAt(good, 0xC4);
  const qsizetype sos = MarkerAt(good, 0xDA);
  ASSERT_TRUE(sof > 0 && dht > 0 && sos > 0);

  // Overwrites bytes in a copy without changing its length, so the marker offsets stay valid. From
  // a frame marker, 2 bytes of marker, 2 of length and 1 of precision put the height at +5 and the
  // width at +7.
  auto patched = [&good](qsizetype at, QByteArray bytes) { return QByteArray(good).replace(at, bytes.size(), bytes); };
  struct Case {
    const char* name;
    QByteArray data;
    const char* message;  // part of libjpeg's message
  };
  // libjpeg only warns about data that ends too early and would still deliver a picture, so these
  // cases require DecodeJpeg to treat such warnings as failures. In the Huffman case sixteen
  // counts of 255 claim 4080 codes, more than the 256 a table can hold. 0xFFDC is 65500, the
  // largest side libjpeg itself accepts, so its own size check does not stop that header.
  const Case cases[] = {
      {"empty", QByteArray(), "Empty input"},
      {"not a JPEG", QByteArray("GIF89a\x01\x00\x01\x00", 10), "Not a JPEG file"},
      {"header only", good.left(sos + 10), "Premature end"},
      {"cut in half", good.left(good.size() / 2), "Premature end"},
      {"cut before the end marker", good.left(good.size() - 2), "Premature end"},
      {"zero width", patched(sof + 7, QByteArray(2, '\0')), "Empty JPEG image"},
      {"bogus Huffman table", patched(dht + 5, QByteArray(16, '\xFF')), "Huffman"},
      {"end marker inside the data", patched(sos + 400, QByteArray("\xFF\xD9", 2)), "premature end of data segment"},
      // A header announcing 65500 x 65500 pixels must not make the decoder reserve them.
      {"huge picture", patched(sof + 5, QByteArray("\xFF\xDC\xFF\xDC", 4)), "65500x65500"},
  };
  for (const Case& c : cases) {
    QString error;
    const QImage image = kv::DecodeJpeg(c.data, &error);
    EXPECT_TRUE(image.isNull()) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
    EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.name << ": " << error.toStdString();
    // The message pointer is optional: a failure without one must still return a null image.
    EXPECT_TRUE(kv::DecodeJpeg(c.data, nullptr).isNull()) << c.name;
  }
  // The decoder holds no state: good data decodes again after all of it.
  EXPECT_FALSE(kv::DecodeJpeg(good, nullptr).isNull());
}
