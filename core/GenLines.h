#pragma once
// The lines the two text generators write, produced one after the other so that a generation
// of millions of lines never needs more than one piece of its text at a time.
#include <QString>
#include <QtGlobal>

namespace kv {

// A number read as floating point made a 32-bit counter value: truncated toward zero to 64
// bits, then the low 32 bits kept; beyond the 64-bit range (or not a number) 0.
int TruncToInt32(double value);

// Characters of a 32-bit integer in decimal, the minus sign included.
int DecimalLength(qint32 value);

// A line's text as the memo holds it: CR LF and lone CR become "\n".
QString WithMemoLineBreaks(QString text);

class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual qint64 Count() const = 0;
  // Line breaks inside the lines' own texts (a header holding one), over all lines.
  virtual qint64 InnerBreaks() const = 0;
  // Characters of all lines, without the break that ends each line. Runs through the lines
  // when it must: call it only for a count the memo can take.
  virtual qint64 Chars() const = 0;
  // Whether every character of every line is ASCII (the memo then holds a byte a character).
  virtual bool AsciiOnly() const = 0;
  // Appends the next line's text; call it Count() times.
  virtual void AppendNext(QString& out) = 0;
};

// The header followed by every number from first to last, both included, counting up, or
// from last down to first when reversed; none when first > last.
class NumberSetLines final : public LineSource {
 public:
  NumberSetLines(const QString& header, qint32 first, qint32 last, bool reversed);
  qint64 Count() const override { return count_; }
  qint64 InnerBreaks() const override;
  qint64 Chars() const override;
  bool AsciiOnly() const override;
  void AppendNext(QString& out) override;

 private:
  QString header_;
  qint32 first_;
  qint32 last_;
  bool reversed_;
  qint64 count_;
  qint64 done_ = 0;
};

// The repeated text, the suffix, a tab and the tail on each line; suffix and tail grow by
// their increments (when enabled) with 32-bit wrap-around.
class StringGroupLines final : public LineSource {
 public:
  struct Params {
    QString repeated;
    qint32 suffix = 0;
    qint32 suffixInc = 0;
    qint32 tail = 0;
    qint32 tailInc = 0;
    qint32 count = 0;
    bool growSuffix = true;
    bool growTail = true;
  };
  explicit StringGroupLines(Params params);
  qint64 Count() const override { return params_.count > 0 ? params_.count : 0; }
  qint64 InnerBreaks() const override;
  qint64 Chars() const override;
  bool AsciiOnly() const override;
  void AppendNext(QString& out) override;

 private:
  Params params_;
  quint32 suffix_;
  quint32 tail_;
};

}  // namespace kv
