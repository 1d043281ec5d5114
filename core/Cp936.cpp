#include "core/Cp936.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ByteEscape.h"
#include "core/Errors.h"

namespace kv {

namespace {

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// Each byte of a sequence that does not decode is held as its escape (an ASCII byte among them
// stands for itself), and counted.
void EscapeBadBytes(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                    UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  UChar units[8];
  int32_t count = 0;
  for (int32_t i = 0; i < length && count < 8; ++i) {
    const uchar byte = uchar(bytes[i]);
    units[count++] = byte < 0x80 ? UChar(byte) : UChar(ByteEscape(byte));
    if (byte >= 0x80) ++*static_cast<qsizetype*>(const_cast<void*>(context));
  }
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, units, count, 0, error);
}

void CountUnencodable(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                      UChar32, UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  ++*static_cast<qsizetype*>(const_cast<void*>(context));
  *error = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, error);
}

[[noreturn]] void NoCodePage() { throw Exception(QStringLiteral("Code page 936 is not available")); }

// "GBK" resolves to Microsoft's table (windows-936-2000) without an ambiguous-alias warning.
Converter OpenGbk() {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open("GBK", &error));
  if (U_FAILURE(error) || !converter) NoCodePage();
  return converter;
}

// What ICU's table does, looked up without a call per character. Built once from ICU itself:
// every single byte and every lead/trail pair decoded on its own, and every character so found
// encoded back; 0 marks an entry that is left to ICU (a lead byte, an unassigned or malformed
// pair, a character without a round trip).
struct Cp936Tables {
  char16_t single[128] = {};     // bytes 0x80..0xFF
  char16_t pair[126][191] = {};  // lead 0x81..0xFE, trail 0x40..0xFE
  quint16 encode[65536] = {};    // a character's bytes: one byte below 0x100, else lead << 8 | trail
};

void MarkBadInput(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                  UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  static const UChar kMark = 0;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kMark, 1, 0, error);
}

void MarkUnencodable(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                     UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  *error = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "\0", 1, 0, error);
}

// Converts the whole input with the converter's callbacks as set; empty on failure.
std::vector<UChar> IcuDecodeAll(UConverter* converter, const std::vector<char>& bytes) {
  std::vector<UChar> out(bytes.size() * 2 + 16);
  UChar* target = out.data();
  const char* source = bytes.data();
  UErrorCode error = U_ZERO_ERROR;
  ucnv_toUnicode(converter, &target, out.data() + out.size(), &source, bytes.data() + bytes.size(), nullptr,
                 true, &error);
  if (U_FAILURE(error)) return {};
  out.resize(size_t(target - out.data()));
  return out;
}

std::vector<char> IcuEncodeAll(UConverter* converter, const std::vector<UChar>& text) {
  std::vector<char> out(text.size() * 4 + 16);
  char* target = out.data();
  const UChar* source = text.data();
  UErrorCode error = U_ZERO_ERROR;
  ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, text.data() + text.size(), nullptr,
                   true, &error);
  if (U_FAILURE(error)) return {};
  out.resize(size_t(target - out.data()));
  return out;
}

// Calls part(index, first, size) for each piece before an LF (no entry decodes or encodes to
// one); returns the number of pieces.
template <class T, class Part>
size_t ForEachLine(const std::vector<T>& all, Part&& part) {
  size_t index = 0;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] != T('\n')) continue;
    part(index++, all.data() + start, i - start);
    start = i + 1;
  }
  return index;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void BuildTables(Cp936Tables& t) {
  Converter converter = OpenGbk();
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter.get(), MarkBadInput, nullptr, nullptr, nullptr, &error);
  ucnv_setFromUCallBack(converter.get(), MarkUnencodable, nullptr, nullptr, nullptr, &error);
  if (U_FAILURE(error)) NoCodePage();

  // Every entry on a line of its own: singles, then pairs.
  std::vector<char> bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes.insert(bytes.end(), {char(b), '\n'});
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) bytes.insert(bytes.end(), {char(lead), char(trail), '\n'});
  }
  auto entry = [](const UChar* units, size_t size) -> char16_t {
    return size == 1 && units[0] != 0 && !IsSurrogate(units[0]) ? units[0] : 0;
  };
  const size_t entries = ForEachLine(IcuDecodeAll(converter.get(), bytes), [&](size_t i, const UChar* units, size_t size) {
    if (i < 128) t.single[i] = entry(units, size);
    else if (i < 128 + 126 * 191) t.pair[(i - 128) / 191][(i - 128) % 191] = entry(units, size);
  });
  if (entries != 128 + 126 * 191) NoCodePage();
  // The decoder relies on the code page's shape: 0x80 and 0xFF stand alone, every other byte
  // from 0x81 leads a pair.
  if (t.single[0] == 0 || t.single[0x7F] == 0) NoCodePage();
  for (int lead = 0; lead < 126; ++lead) {
    bool isLead = false;
    for (int trail = 0; trail < 191; ++trail) isLead = isLead || t.pair[lead][trail] != 0;
    if (!isLead || t.single[lead + 1] != 0) NoCodePage();
  }

  // Encode each character found back; keep those that give exactly their bytes again.
  std::vector<UChar> text;
  std::vector<quint16> codes;
  auto offer = [&](char16_t c, quint16 code) {
    if (c < 0x80) return;  // none, or ASCII
    text.insert(text.end(), {c, u'\n'});
    codes.push_back(code);
  };
  for (int i = 0; i < 128; ++i) offer(t.single[i], quint16(0x80 + i));
  for (int lead = 0; lead < 126; ++lead) {
    for (int trail = 0; trail < 191; ++trail) offer(t.pair[lead][trail], quint16((0x81 + lead) << 8 | (0x40 + trail)));
  }
  const size_t found = ForEachLine(IcuEncodeAll(converter.get(), text), [&](size_t i, const char* got, size_t size) {
    if (i >= codes.size()) return;
    const quint16 code = codes[i];
    const bool same = code < 0x100 ? size == 1 && uchar(got[0]) == code
                                   : size == 2 && uchar(got[0]) == code >> 8 && uchar(got[1]) == (code & 0xFF);
    if (same) t.encode[text[2 * i]] = code;
  });
  if (found != codes.size()) NoCodePage();
  // ASCII must stand for itself both ways, or the fast paths below would be wrong.
  std::vector<char> ascii;
  for (int c = 1; c < 0x80; ++c) ascii.push_back(char(c));
  std::vector<UChar> asciiText(ascii.begin(), ascii.end());
  const std::vector<UChar> back = IcuDecodeAll(converter.get(), ascii);
  const std::vector<char> forth = IcuEncodeAll(converter.get(), asciiText);
  if (back != asciiText || forth != ascii) NoCodePage();
}

const Cp936Tables& Tables() {
  static const Cp936Tables* const tables = [] {
    auto t = std::make_unique<Cp936Tables>();
    BuildTables(*t);
    return t.release();
  }();
  return *tables;
}

#if defined(__SSE2__)
// Two bits for each of eight units that is ASCII and not a line feed.
quint32 PlainAsciiMask(__m128i units) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(qint16(0xFF80))), zero);
  const __m128i lf = _mm_cmpeq_epi16(units, _mm_set1_epi16('\n'));
  return quint32(_mm_movemask_epi8(_mm_andnot_si128(lf, ascii)));
}
#endif

// Encodes "\n" as CR LF, an escaped byte as that byte and every other character by the table,
// or through ICU when it has no entry (a surrogate pair kept together); characters ICU cannot
// encode become '?', counted.
class Cp936Encoder {
 public:
  // Writes at most two bytes a unit; returns the end of the bytes. With stopAtFirst it stops
  // after the first character that does not encode.
  char* Encode(const char16_t* from, const char16_t* end, char* to, bool stopAtFirst) {
    while (from < end) {
#if defined(__SSE2__)
      // Sixteen ASCII units without a line feed at a time; a shorter run is kept from the store.
      while (end - from >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(a, b));
        const quint32 plain = PlainAsciiMask(a) | PlainAsciiMask(b) << 16;
        if (plain == 0xFFFFFFFFu) {
          from += 16;
          to += 16;
          continue;
        }
        const int first = __builtin_ctz(~plain) / 2;  // two mask bits a unit
        from += first;
        to += first;
        break;
      }
      if (from >= end) break;
#endif
      const char16_t c = *from;
      if (c < 0x80) {
        if (c == u'\n') *to++ = '\r';
        *to++ = char(c);
        ++from;
        continue;
      }
      if (const quint16 code = tables_.encode[c]) {
        if (code >= 0x100) *to++ = char(code >> 8);
        *to++ = char(code & 0xFF);
        ++from;
        continue;
      }
      if (IsByteEscape(c)) {  // a low surrogate of a pair went with its high one
        *to++ = EscapedByte(c);
        ++from;
        continue;
      }
      const bool pair = c >= 0xD800 && c < 0xDC00 && end - from >= 2 && from[1] >= 0xDC00 && from[1] <= 0xDFFF;
      to = ByIcu(from, pair ? 2 : 1, to);
      from += pair ? 2 : 1;
      if (stopAtFirst && unencodable_ > 0) break;
    }
    return to;
  }
  qsizetype Unencodable() const { return unencodable_; }

 private:
  char* ByIcu(const char16_t* from, int units, char* to) {
    if (!converter_) {
      converter_ = OpenGbk();
      UErrorCode error = U_ZERO_ERROR;
      ucnv_setFromUCallBack(converter_.get(), CountUnencodable, &unencodable_, nullptr, nullptr, &error);
    }
    const UChar* source = reinterpret_cast<const UChar*>(from);
    UErrorCode error = U_ZERO_ERROR;
    ucnv_fromUnicode(converter_.get(), &to, to + 2 * units, &source, source + units, nullptr, true, &error);
    if (U_FAILURE(error)) throw Exception(QStringLiteral("Code page 936 conversion failed"));
    return to;
  }

  const Cp936Tables& tables_ = Tables();
  Converter converter_;
  qsizetype unencodable_ = 0;
};

struct Decoded {
  QString text;
  qsizetype escaped = 0;
};

// Characters of two bytes, and of one byte from 0x80, by the table while the bytes are not
// ASCII. False at a byte the table has no character for, which is left to ICU.
inline bool TableRun(const Cp936Tables& tables, const uchar*& from, const uchar* const end, char16_t*& to) {
  do {
    const uchar lead = *from;
    if (end - from >= 2) {
      const unsigned row = lead - 0x81u;
      const unsigned column = from[1] - 0x40u;
      if (row < 126 && column < 191) {
        if (const char16_t c = tables.pair[row][column]) {
          *to++ = c;
          from += 2;
          continue;
        }
      }
    }
    if (const char16_t c = tables.single[lead - 0x80]) {
      *to++ = c;
      ++from;
      continue;
    }
    return false;
  } while (from < end && *from >= 0x80);
  return true;
}

// Where a vector loop meets a byte it does not take: a CR LF and a run the table holds are
// decoded here and the loop goes on; false leaves the byte (a lone CR, a NUL, one for ICU) to
// the byte-by-byte decoder, where a NUL is a character like any other.
inline bool TakeOther(const Cp936Tables& tables, const uchar*& from, const uchar* const end, char16_t*& to) {
  if (*from == '\r') {
    if (end - from < 2 || from[1] != '\n') return false;
    *to++ = u'\n';
    from += 2;
    return true;
  }
  return *from >= 0x80 && TableRun(tables, from, end, to);
}

// The vector loops widen blocks of ASCII without NUL and with at most one CR, which must begin a
// CR LF: the CR is dropped, the LF stays. Other blocks go through TakeOther from their first
// byte of another kind; the loops return where it declines, or when fewer bytes are left than
// they read, with from and to there. Units stored past the block's are overwritten by the next
// block or by the byte-by-byte decoder, so each loop keeps to within the bytes still to be read:
// to + k <= data + (from - begin) + k.
using BlockLoop = void (*)(const Cp936Tables& tables, const uchar*& from, const uchar* end, char16_t*& to);

void NoBlocks(const Cp936Tables&, const uchar*&, const uchar*, char16_t*&) {}

#if defined(__SSE2__)
// kFrom[k] selects bytes k to 15 of a block.
struct BlockMasks {
  alignas(16) uchar from[17][16];
  constexpr BlockMasks() : from() {
    for (int k = 0; k <= 16; ++k) {
      for (int i = 0; i < 16; ++i) from[k][i] = i >= k ? 0xFF : 0;
    }
  }
};
constexpr BlockMasks kBlockMasks;

inline void StoreUnits16(char16_t* at, __m128i bytes) {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 8), _mm_unpackhi_epi8(bytes, zero));
}

void Blocks16(const Cp936Tables& tables, const uchar*& fromRef, const uchar* const end, char16_t*& toRef) {
  // In registers: the stores below may alias anything in memory.
  const uchar* from = fromRef;
  char16_t* to = toRef;
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (end - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i isCr = _mm_cmpeq_epi8(bytes, crs);
    const unsigned high = unsigned(_mm_movemask_epi8(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, zero))));
    const unsigned cr = unsigned(_mm_movemask_epi8(isCr));
    const unsigned lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs)));
    if ((high | (cr & (cr - 1)) | (cr & ~(lf >> 1))) != 0) {
      StoreUnits16(to, bytes);
      const int first = __builtin_ctz(high | cr);
      from += first;
      to += first;
      if (!TakeOther(tables, from, end, to)) break;
      continue;
    }
    const int at = __builtin_ctz(cr | 0x10000);  // 16: no CR
    const __m128i keepFrom = _mm_load_si128(reinterpret_cast<const __m128i*>(kBlockMasks.from[at]));
    StoreUnits16(to, _mm_or_si128(_mm_andnot_si128(keepFrom, bytes), _mm_and_si128(keepFrom, _mm_srli_si128(bytes, 1))));
    const int dropped = cr != 0;
    from += 16;
    to += 16 - dropped;
  }
  fromRef = from;
  toRef = to;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The same with 32-byte blocks, for processors with AVX2. The CR of a CR LF is dropped by
// storing the block's units again from the CR on, read one byte further: hence 64 bytes left.
#define KV_AVX2 __attribute__((target("avx2,bmi,popcnt")))
KV_AVX2 inline void StoreUnits32(char16_t* at, __m256i bytes) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
}

KV_AVX2 void Blocks32(const Cp936Tables& tables, const uchar*& fromRef, const uchar* const end,
                      char16_t*& toRef) {
  const uchar* from = fromRef;
  char16_t* to = toRef;
  const __m256i crs = _mm256_set1_epi8('\r');
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  while (end - from >= 64) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const unsigned high = unsigned(_mm256_movemask_epi8(_mm256_or_si256(bytes, _mm256_cmpeq_epi8(bytes, zero))));
    const unsigned cr = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, crs)));
    const unsigned lf = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lfs)));
    StoreUnits32(to, bytes);
    if ((high | (cr & (cr - 1)) | (cr & ~(lf >> 1))) != 0) {
      const int first = __builtin_ctz(high | cr);
      from += first;
      to += first;
      if (!TakeOther(tables, from, end, to)) break;
      continue;
    }
    // Without a CR: at = 32, dropped = 0, and the second store lies past the block.
    const int at = __builtin_ctzll(quint64(cr) | (1ull << 32));
    const int dropped = cr != 0;
    StoreUnits32(to + at, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at + dropped)));
    from += 32;
    to += 32 - dropped;
  }
  fromRef = from;
  toRef = to;
}
#undef KV_AVX2
#endif

BlockLoop ChosenBlockLoop(Cp936Blocks blocks) {
  switch (blocks) {
    case Cp936Blocks::None:
      return NoBlocks;
    case Cp936Blocks::Sse2:
#if defined(__SSE2__)
      return Blocks16;
#else
      return NoBlocks;
#endif
    case Cp936Blocks::Best:
      break;
  }
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return Blocks32;
#endif
#if defined(__SSE2__)
  return Blocks16;
#else
  return NoBlocks;
#endif
}

// Bytes to text by the table, with ICU deciding wherever the table has no entry. Each byte
// gives at most one unit, so the text never needs more room than the bytes.
class Cp936Decoder {
 public:
  Cp936Decoder(Decoded& result, Cp936Blocks blocks) : result_(result), blocks_(ChosenBlockLoop(blocks)) {}

  void Decode(const uchar* from, const uchar* end) {
    QString& text = result_.text;
    text.resize(end - from);
    char16_t* const data = reinterpret_cast<char16_t*>(text.data());
    char16_t* to = data;
    auto lineBreak = [&] { *to++ = u'\n'; };
    while (from < end) {
      blocks_(tables_, from, end, to);
      if (from >= end) break;
      const uchar b = *from;
      if (b < 0x80) {
        ++from;
        if (b == '\r') {
          if (from < end && *from == '\n') ++from;
          lineBreak();
        } else if (b == '\n') {
          lineBreak();
        } else {
          *to++ = b;
        }
        continue;
      }
      // A run of double-byte characters.
      do {
        if (TableRun(tables_, from, end, to)) break;
        UChar units[8];
        const qsizetype count = ByIcu(from, end - from >= 2 && from[1] == 0 ? from + 1 : end, units);
        for (qsizetype i = 0; i < count; ++i) {
          if (units[i] == u'\r') {
            if (i + 1 == count && from < end && *from == '\n') ++from;
            lineBreak();
          } else if (units[i] == u'\n') {
            lineBreak();
          } else {
            *to++ = units[i];
          }
        }
      } while (from < end && *from >= 0x80);
    }
    text.truncate(to - data);
  }

 private:
  // A byte the table leaves open and the byte after it (or the lone byte at the end): whatever
  // follows a lead byte that is no trail byte is a character of one byte, so ICU's result for
  // the two is its result within the whole text. Moves from past them; returns the units.
  qsizetype ByIcu(const uchar*& from, const uchar* end, UChar (&units)[8]) {
    if (!converter_) {
      converter_ = OpenGbk();
      UErrorCode error = U_ZERO_ERROR;
      ucnv_setToUCallBack(converter_.get(), EscapeBadBytes, &result_.escaped, nullptr, nullptr, &error);
    }
    const uchar* const stop = end - from >= 2 ? from + 2 : end;
    UChar* target = units;
    const char* source = reinterpret_cast<const char*>(from);
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(converter_.get(), &target, units + 8, &source, reinterpret_cast<const char*>(stop), nullptr,
                   true, &error);
    // At most one unit a byte keeps the text within the room it has.
    if (U_FAILURE(error) || target - units > stop - from)
      throw Exception(QStringLiteral("Code page 936 conversion failed"));
    from = reinterpret_cast<const uchar*>(source);
    return target - units;
  }

  Decoded& result_;
  const BlockLoop blocks_;
  const Cp936Tables& tables_ = Tables();
  Converter converter_;
};

Decoded Decode(const QByteArray& bytes, Cp936Blocks blocks = Cp936Blocks::Best) {
  const uchar* const begin = reinterpret_cast<const uchar*>(bytes.constData());
  Decoded result;
  Cp936Decoder(result, blocks).Decode(begin, begin + bytes.size());
  return result;
}

}  // namespace

QString DecodeCp936(const QByteArray& bytes, qsizetype* escaped) {
  Decoded decoded = Decode(bytes);
  if (escaped) *escaped = decoded.escaped;
  return std::move(decoded.text);
}

QString DecodeCp936Using(Cp936Blocks blocks, const QByteArray& bytes, qsizetype* escaped) {
  Decoded decoded = Decode(bytes, blocks);
  if (escaped) *escaped = decoded.escaped;
  return std::move(decoded.text);
}

QByteArray EncodeCp936(const QString& text, qsizetype* unencodable) {
  // Room for the most bytes; pages never written are never touched.
  QByteArray bytes(2 * text.size(), Qt::Uninitialized);
  const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
  Cp936Encoder encoder;
  const char* end = encoder.Encode(from, from + text.size(), bytes.data(), false);
  bytes.truncate(end - bytes.constData());
  bytes.squeeze();
  if (unencodable) *unencodable = encoder.Unencodable();
  return bytes;
}

bool CanEncodeCp936(const QString& text) {
  constexpr qsizetype kChunk = qsizetype(1) << 15;
  std::unique_ptr<char[]> scratch(new char[2 * kChunk]);
  const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* const end = from + text.size();
  Cp936Encoder encoder;
  while (from < end && encoder.Unencodable() == 0) {
    const char16_t* chunkEnd = end - from > kChunk ? from + kChunk : end;
    // A surrogate pair stays within one chunk.
    if (chunkEnd < end && chunkEnd[-1] >= 0xD800 && chunkEnd[-1] < 0xDC00) --chunkEnd;
    encoder.Encode(from, chunkEnd, scratch.get(), true);
    from = chunkEnd;
  }
  return encoder.Unencodable() == 0;
}

}  // namespace kv
