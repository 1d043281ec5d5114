#include "core/text/SnapshotEncoder.h"

#include <QByteArray>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/MemoryBudget.h"

namespace kv {
namespace {

// Chunks encodedOne together, and how many such groups may wait to be written at once: a chunk
// of bytes is 32 KiB, one of text up to 128 Ki units, so what waits stays within a few MiB.
constexpr qsizetype kGroupChunks = 4;
constexpr qsizetype kMostWaiting = 8;
// Below this many chunks to encode one thread does it all: copying bytes as they are is quicker
// than handing them between threads.
constexpr qsizetype kThreadedFrom = 64;

struct Slot {
  qsizetype group = -1;  // the group the slot holds, once encodedOne
  QByteArray bytes;
  qsizetype unencodable = 0;
  std::exception_ptr error;
};

}  // namespace

qsizetype WriteEncoded(const TextSnapshot& text, TextEncoding encoding,
                       const std::function<void(const char* data, qsizetype size)>& sink, std::atomic<int>& permille) {
  permille = 0;
  if (encoding == TextEncoding::Utf8WithBom) sink(kUtf8Bom, kUtf8BomSize);
  const qsizetype chunks = text.chunkCount();
  const qsizetype groups = (chunks + kGroupChunks - 1) / kGroupChunks;
  const auto encodeGroup = [&](qsizetype group, QByteArray& out) {
    qsizetype unencodable = 0;
    for (qsizetype k = group * kGroupChunks; k < std::min(chunks, (group + 1) * kGroupChunks); ++k)
      unencodable += text.appendChunk(k, encoding, out);
    return unencodable;
  };
  const auto done = [&](qsizetype group) { permille = int(std::min<qint64>(999, qint64(group + 1) * 1000 / groups)); };
  // Under an address-space limit the threads share one heap (kv::ShareOneHeapUnderAddressLimit),
  // where they would mostly wait for each other.
  const qsizetype threads = UnderAddressLimit() || chunks - text.chunksHeldIn(encoding) < kThreadedFrom
                                ? 0
                                : std::min<qsizetype>(std::max(1u, std::thread::hardware_concurrency()) - 1, kMostWaiting);
  qsizetype unencodable = 0;
  if (threads == 0) {
    QByteArray bytes;
    for (qsizetype group = 0; group < groups; ++group) {
      bytes.truncate(0);
      unencodable += encodeGroup(group, bytes);
      sink(bytes.constData(), bytes.size());
      done(group);
    }
    return unencodable;
  }

  std::mutex mutex;
  std::condition_variable encodedOne, roomMade;
  std::vector<Slot> waiting(static_cast<size_t>(kMostWaiting));
  qsizetype written = 0;  // groups handed to the sink
  bool stop = false;
  std::atomic<qsizetype> next{0};
  const auto encodeGroups = [&] {
    QByteArray bytes;
    for (;;) {
      const qsizetype group = next++;
      if (group >= groups) return;
      {
        std::unique_lock lock(mutex);
        roomMade.wait(lock, [&] { return stop || group - written < kMostWaiting; });
        if (stop) return;
      }
      Slot made;
      made.group = group;
      try {
        bytes.truncate(0);
        made.unencodable = encodeGroup(group, bytes);
        made.bytes.swap(bytes);
      } catch (...) {
        made.error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        Slot& slot = waiting[size_t(group % kMostWaiting)];
        std::swap(slot, made);
      }
      bytes.swap(made.bytes);  // the buffer written last, reused
      encodedOne.notify_one();
    }
  };
  std::vector<std::thread> workers;
  struct Join {
    std::mutex& mutex;
    std::condition_variable& written;
    bool& stop;
    std::vector<std::thread>& workers;
    ~Join() {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      written.notify_all();
      for (std::thread& worker : workers) worker.join();
    }
  } join{mutex, roomMade, stop, workers};
  for (qsizetype i = 0; i < threads; ++i) {
    try {
      workers.emplace_back(encodeGroups);
    } catch (const std::system_error&) {
      if (workers.empty()) throw;
      break;
    }
  }
  QByteArray bytes;
  for (qsizetype group = 0; group < groups; ++group) {
    Slot& slot = waiting[size_t(group % kMostWaiting)];
    {
      std::unique_lock lock(mutex);
      encodedOne.wait(lock, [&] { return slot.group == group; });
      if (slot.error) std::rethrow_exception(slot.error);
      bytes.swap(slot.bytes);
      unencodable += slot.unencodable;
    }
    sink(bytes.constData(), bytes.size());
    {
      std::lock_guard lock(mutex);
      written = group + 1;
      slot.bytes.swap(bytes);  // back to whoever fills the slot next
    }
    roomMade.notify_all();
    done(group);
  }
  return unencodable;
}

}  // namespace kv
