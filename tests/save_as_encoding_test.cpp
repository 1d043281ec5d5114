// 另存为 offers the encodings a record can be written in, the window's own chosen at first: a new
// window's is GBK (code page 936), a window read from a UTF-8 file keeps UTF-8. What is chosen
// is what 保存文件 writes from then on.
#include <QTemporaryDir>

#include "core/Cp936.h"
#include "core/TextEncoding.h"
#include "support/AppFixture.h"
#include "support/Files.h"

using kvtest::AppTest;
using kvtest::ReadBytes;

namespace {

class SaveAsEncodingTest : public AppTest {
 protected:
  QTemporaryDir dir;
};

TEST_F(SaveAsEncodingTest, TheEncodingChosenInTheDialogIsWrittenFromThenOn) {
  const QString text = QStringLiteral("中文 😀\n");
  const struct {
    const char* name;
    kv::TextEncoding chosen;
    QByteArray written;
    size_t questions;  // characters GBK cannot hold
  } cases[] = {
      {"GBK", kv::TextEncoding::Cp936, "\xD6\xD0\xCE\xC4 ?\r\n", 1},
      {"UTF-8", kv::TextEncoding::Utf8, "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\r\n", 0},
      {"UTF-8 with the mark", kv::TextEncoding::Utf8WithBom, "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrmMain->MnuNote->trigger();
    TFrmNote* note = FrmMain->ActiveRecordWindow();
    note->Memo->setPlainText(text);
    const QString file = dir.filePath(QString::fromLatin1(c.name) + ".txt");
    ui.boxes.clear();
    ui.saveAnswers = {file};
    ui.encodingAnswers = {c.chosen};
    FrmMain->MnuSave->trigger();  // a new window's first save asks for a name
    EXPECT_EQ(ui.encodingsOffered.back(), kv::TextEncoding::Cp936);
    EXPECT_EQ(ui.boxes.size(), c.questions) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ReadBytes(file).toHex(' '), c.written.toHex(' '));
    EXPECT_EQ(note->Encoding(), c.chosen);

    note->AppendLine(QStringLiteral("又一行"));
    FrmMain->MnuSave->trigger();
    EXPECT_EQ(ReadBytes(file), kv::EncodeText(text + QStringLiteral("又一行\n"), c.chosen));
    ui.saveAnswers = {dir.filePath("again.txt")};
    FrmMain->MnuSaveAs->trigger();
    EXPECT_EQ(ui.encodingsOffered.back(), c.chosen);
  }
}

}  // namespace
