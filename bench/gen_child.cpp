// Generating lines into a generator dialog's memo, as a whole process so that its peak memory
// can be measured:
//   kv_gen strs N [save FILE | record]  the string set generator ("PUSH R", 0 … N−1) into its
//                                       shown memo, repainted; then optionally its text saved to
//                                       FILE, or recorded into the record window
//                                       (保存结果并退出), repainted
//   kv_gen str N [record]               the string group generator (count N), the same way
//   kv_gen seq N FILE                   the floor: seq -f 'PUSH R%g' 0 N−1 into FILE
// The time is from the process start; every form is created first, as the program does.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <QLineEdit>
#include <QCheckBox>

#include <cerrno>
#include <cstring>
#include <string>

#include "BenchUi.h"
#include "Child.h"
#include "app/Startup.h"
#include "app/UMain.h"
#include "platform/Fonts.h"
#include "platform/TextView.h"
#include "record/UFrmNote.h"
#include "textgen/UFrmAGenStr.h"
#include "textgen/UFrmGenStrs.h"

extern char** environ;

namespace {

int RunSeq(const std::string& count, const char* path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string last = std::to_string(std::stoll(count) - 1);
  const char* argv[] = {"seq", "-f", "PUSH R%g", "0", last.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "seq", &actions, nullptr, const_cast<char**>(argv), environ) != 0) return 3;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 4;
  kvbench::ReportAndExit(kvbench::MonotonicNs() - kvbench::ProcessStartNs());
}

template <class Form>
int Generate(Form* form, kv::TextView* memo, const char* then, const char* path) {
  kvbench::BenchUi ui;
  form->show();
  if (!kvbench::WaitPainted(memo->viewport())) return 5;
  form->BtnGenClick();
  if (!kvbench::WaitPainted(memo->viewport()) || ui.boxes != 0) return 6;
  QByteArray extra = "lines=" + QByteArray::number(memo->store().lineCount());
  if (then && std::strcmp(then, "save") == 0) {
    ui.savePath = QString::fromLocal8Bit(path);
    if constexpr (requires { form->BtnSaveClick(); }) form->BtnSaveClick();
    if (ui.boxes != 0) return 7;
  } else if (then && std::strcmp(then, "record") == 0) {
    TFrmNote* note = FrmMain->FindRecordWindow();
    if (!note) return 8;
    if constexpr (requires { form->BtnSaveCloseClick(); }) form->BtnSaveCloseClick();
    else form->BtnSaveClick();
    if (!kvbench::WaitPainted(note->Memo->viewport()) || ui.boxes != 0) return 9;
    extra += " recorded=" + QByteArray::number(note->Memo->store().lineCount());
  }
  kvbench::ReportAndExit(kvbench::MonotonicNs() - kvbench::ProcessStartNs(), extra.constData());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kv_gen strs|str N [save FILE|record] | kv_gen seq N FILE\n");
    return 2;
  }
  if (std::strcmp(argv[1], "seq") == 0) return argc == 4 ? RunSeq(argv[2], argv[3]) : 2;
  kvbench::PrepareEnvironment();
  QApplication app(argc, argv);
  kv::InstallFonts();
  kv::CreateForms();
  FrmMain->showMaximized();
  const QString count = QString::fromLatin1(argv[2]);
  const char* then = argc > 3 ? argv[3] : nullptr;
  const char* path = argc > 4 ? argv[4] : nullptr;
  if (std::strcmp(argv[1], "strs") == 0) {
    FrmGenStrs->EditHeader->setText(QStringLiteral("PUSH R"));
    FrmGenStrs->EditBegNum->setText(QStringLiteral("0"));
    FrmGenStrs->EditEndNum->setText(QString::number(count.toLongLong() - 1));
    return Generate(FrmGenStrs, FrmGenStrs->Memo, then, path);
  }
  if (std::strcmp(argv[1], "str") == 0) {
    FrmGenStr->EditCount->setText(count);
    return Generate(FrmGenStr, FrmGenStr->Memo, then, path);
  }
  return 2;
}
