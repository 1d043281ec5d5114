/*
 * Builds the fixed-size About dialog and fills it in two stages. The constructor lays out the
 * frame, picture, labels and button at set pixel positions and leaves the memo empty. showEvent()
 * then supplies the memo's font and text at the first showing and centres the dialog at each one.
 * CreateForms() makes the instance with the main window as its parent, which therefore deletes it.
 */
#include "app/UAbout.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QScreen>

#include "platform/Fonts.h"
#include "platform/Pictures.h"
#include "platform/ScreenPlacement.h"

// Does not own the dialog: the main window does, and DestroyForms() only clears this pointer after
// deleting that window. ShowDialog() in app/UMain.cpp accepts null here and then shows nothing.
TAboutBox* AboutBox = nullptr;

namespace {
QLabel* NavyLabel(const QString& text, QWidget* parent, const char* name, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setStyleSheet(QStringLiteral("color: navy;"));
  label->setGeometry(geometry);
  return label;
}
}  // namespace

// CustomizeWindowHint switches off the default title-bar hints, so the frame asks for just the
// title, system menu and close button named here.
TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("关于本软件About"));
  setFont(kv::SongFont(12));
  setFixedSize(460, 307);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(2);
  Panel1->setGeometry(8, 8, 444, 250);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(12, 12, 41, 41);
  // Drawn for the sharpest screen there is; a label holds one pixmap, not an icon.
  ProgramIcon->setPixmap(kv::ProgramIcon().pixmap(QSize(41, 41), qApp->devicePixelRatio()));
  ProgramIcon->setAttribute(Qt::WA_TranslucentBackground);

  ProductName = NavyLabel(QStringLiteral("Kelvora  Version 1.0"), Panel1, "ProductName", QRect(72, 14, 360, 18));
  Version = NavyLabel(QStringLiteral("版本号：1.0"), Panel1, "Version", QRect(72, 38, 360, 18));
  Copyright = NavyLabel(QStringLiteral("作者：Kelvora 开发组"), Panel1, "Copyright", QRect(12, 66, 420, 18));
  Comments = NavyLabel(QStringLiteral("版权所有 (C) Kelvora 开发组，保留所有权利。"), Panel1, "Comments",
                       QRect(12, 88, 420, 18));

  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(12, 114, 420, 124);
  Memo1->setReadOnly(true);
  Memo1->setStyleSheet(QStringLiteral("color: navy;"));

  OKButton = new QPushButton(QStringLiteral("确定(&OK)"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(190, 270, 80, 27);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event) {
  // Font and text only when first seen: start-up creates every window, and this text would be
  // a tenth of its cost; its face and size, used nowhere else, cost as much again to load.
  if (Memo1->document()->isEmpty()) {
    // The empty document doubles as the first-time flag: once the text is set, later showings skip
    // this block.
    QFont memoFont(QStringLiteral("MS Sans Serif"));
    memoFont.setPixelSize(11);
    Memo1->setFont(memoFont);
    Memo1->setPlainText(QStringLiteral(
      "    本软件免费提供给学习和工程计算使用。\n"
      "    计算结果请在使用前自行核对；因使用本软件造成的任何损失，作者不承担责任。\n"
      "    您可以自由复制和分发本软件的完整副本，但不得修改后以本软件的名义发布。"));
  }
  QDialog::showEvent(event);
  kv::CentreClientArea(this);
}
