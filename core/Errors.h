#pragma once
// The errors the program reports in the application error box. A handler that meets one stops
// at that point; RunHandler() at the handler boundary shows the message and the program goes on.
#include <QByteArray>
#include <QString>
#include <exception>

namespace kv {

class Exception : public std::exception {
 public:
  explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};

// Text that is not a number.
class EConvertError : public Exception { using Exception::Exception; };

// Floating-point faults of the calculators.
class EMathError : public Exception { using Exception::Exception; };
class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError(QStringLiteral("Floating point division by zero")) {}
};
class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError(QStringLiteral("Invalid floating point operation")) {}
};
class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError(QStringLiteral("Floating point overflow")) {}
};

// File errors.
class EStreamError : public Exception { using Exception::Exception; };
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const QString& path) : EStreamError(QStringLiteral("Cannot open file %1").arg(path)) {}
};
class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const QString& path)
      : EStreamError(QStringLiteral("Cannot create file %1").arg(path)) {}
};
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError(QStringLiteral("Stream write error")) {}
};
// A rewrite in place that failed and could not put the old content back either.
class EDamagedFile : public EStreamError {
 public:
  EDamagedFile(const QString& path, const QString& backup)
      : EStreamError(QStringLiteral("保存文件%1时写入失败，恢复原内容也失败了：此文件已损坏，保存前的内容留在%2")
                         .arg(path, backup)) {}
};
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError(QStringLiteral("Stream read error")) {}
};
class EMemoCapacity : public Exception {
 public:
  EMemoCapacity() : Exception(QStringLiteral("Text exceeds memo capacity")) {}
};

class EPrinter : public Exception { using Exception::Exception; };

}  // namespace kv
