/*
 * Shares one process-wide sink pointer between setter and getter.
 */
#include "forms/RecordSink.h"

namespace kv {
namespace {
// Never deleted here; null until set.
RecordSink* g_sink = nullptr;
}  // namespace

void SetRecordSink(RecordSink* sink) { g_sink = sink; }
RecordSink* CurrentRecordSink() { return g_sink; }

}  // namespace kv
