#pragma once
// A byte of a file (or of a file name) that is no character of its encoding is held in text as
// the lone low surrogate U+DC00 + byte, so that it is written back byte for byte: U+DC80–U+DCFF
// for the bytes from 0x80 on that do not decode, U+DC0A and U+DC0D for an LF or CR byte that a
// file which is no text holds inside a line. No character is a lone surrogate, so an escape
// never stands for a character anyone typed. The record view draws an escape as U+FFFD (Qt's
// own rendering of a lone surrogate) and a NUL as the symbol for null.
namespace kv {

constexpr char16_t ByteEscape(unsigned char byte) { return char16_t(0xDC00 + byte); }
constexpr bool IsByteEscape(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDCFF; }
constexpr char EscapedByte(char16_t unit) { return char(unit - 0xDC00); }

}  // namespace kv
