#pragma once
// A snapshot's text written in an encoding, as a save writes it: its chunks encoded on several
// threads at once into buffers handed to the one sink in their order, a few at a time, so that
// the writing never waits for the encoding and what waits to be written stays small. Chunks
// already held as bytes of the encoding are copied as they are.
#include <QtGlobal>

#include <atomic>
#include <functional>

#include "core/TextEncoding.h"
#include "core/text/TextSnapshot.h"

namespace kv {

// The text with CR LF between lines, the UTF-8 mark first for Utf8WithBom, into sink (called on
// the calling thread only, in order); permille follows the chunks written. Returns the
// characters code page 936 could not hold (written as '?'). What sink throws ends the writing
// and comes out of here.
qsizetype WriteEncoded(const TextSnapshot& text, TextEncoding encoding,
                       const std::function<void(const char* data, qsizetype size)>& sink, std::atomic<int>& permille);

}  // namespace kv
