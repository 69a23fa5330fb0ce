#include "conversion/worker_protocol.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "conversion/conversion_service.hpp"
#include "converter/thread_budget.hpp"

namespace vellumo {
namespace {

constexpr std::uint64_t MAX_FIELDS = 16;
constexpr std::uint64_t MAX_FIELD_BYTES = std::uint64_t{1} << 40;
constexpr std::uint64_t READ_PIECE = std::uint64_t{1} << 20;  // a field handed to a sink comes in these

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool get_u64(const std::function<bool(char*, std::size_t)>& read, std::uint64_t& v) {
  char b[8];
  if (!read(b, 8)) return false;
  v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return true;
}

// A count the batch job wrote; anything else gives one thread.
int page_threads(const std::string& field) {
  int n = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), n);
  return error == std::errc() && end == field.data() + field.size() && n > 0 ? std::min(n, 1024) : 1;
}

}  // namespace

std::string _encode_message(const Message& message) {
  std::string out;
  put_u64(out, message.size());
  for (const std::string& field : message) {
    put_u64(out, field.size());
    out += field;
  }
  return out;
}

std::optional<Message> _decode_message(const std::function<bool(char*, std::size_t)>& read) {
  return _decode_message(read, {});
}

std::optional<Message> _decode_message(const std::function<bool(char*, std::size_t)>& read,
                                       const FieldTaker& taker) {
  std::uint64_t count = 0;
  if (!get_u64(read, count) || count > MAX_FIELDS) return std::nullopt;
  Message message;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t size = 0;
    if (!get_u64(read, size) || size > MAX_FIELD_BYTES) return std::nullopt;
    if (const FieldSink sink = taker ? taker(static_cast<std::size_t>(i), size, message) : FieldSink{}) {
      std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, READ_PIECE)), '\0');
      for (std::uint64_t left = size; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        if (!read(piece.data(), n)) return std::nullopt;
        sink(std::string_view(piece.data(), n));
        left -= n;
      }
      message.emplace_back();
      continue;
    }
    std::string field(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !read(field.data(), field.size())) return std::nullopt;
    message.push_back(std::move(field));
  }
  return message;
}

std::string _encode_notes(const std::vector<std::string>& notes) {
  std::string out;
  for (const std::string& note : notes) {
    put_u64(out, note.size());
    out += note;
  }
  return out;
}

std::optional<std::vector<std::string>> _decode_notes(std::string_view field) {
  std::vector<std::string> notes;
  std::size_t at = 0;
  auto read = [&](char* buffer, std::size_t n) {
    if (field.size() - at < n) return false;
    std::memcpy(buffer, field.data() + at, n);
    at += n;
    return true;
  };
  while (at < field.size()) {
    std::uint64_t size = 0;
    if (!get_u64(read, size) || size > field.size() - at) return std::nullopt;
    notes.emplace_back(field.substr(at, static_cast<std::size_t>(size)));
    at += static_cast<std::size_t>(size);
  }
  return notes;
}

namespace {

// What the worker's reader thread hands to its converting thread.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<ConversionRequest> requests;
  std::optional<int> ended;  // 0: the input ended; 2: a message the worker does not know
};

}  // namespace

int _worker_main(std::FILE* in, std::FILE* out, Converter& converter) {
  // The pool may change a conversion's threads while it runs, so the input is read all the
  // time, on a thread of its own; the budget is set in the order the messages come, a
  // request's own number before any later word on it.
  auto budget = std::make_shared<ThreadBudget>(1);
  auto mailbox = std::make_shared<Mailbox>();
  std::thread([in, budget, mailbox] {
    auto read = [in](char* buffer, std::size_t size) { return std::fread(buffer, 1, size, in) == size; };
    for (;;) {
      std::optional<Message> message = _decode_message(read);
      if (message && message->size() == 2 && (*message)[0] == "threads") {
        budget->set(page_threads((*message)[1]));
        continue;
      }
      if (message && message->size() == 5) {
        ConversionRequest r;
        r.path = (*message)[0];
        r.options.table_infer_header = (*message)[1] == "1";
        r.options.keep_data_uris = (*message)[2] == "1";
        r.suffix = (*message)[3];
        budget->set(page_threads((*message)[4]));
        std::lock_guard lock(mailbox->mutex);
        mailbox->requests.push_back(std::move(r));
        mailbox->ready.notify_one();
        continue;
      }
      std::lock_guard lock(mailbox->mutex);
      mailbox->ended = message ? 2 : 0;  // none: the batch is over (or gone)
      mailbox->ready.notify_one();
      return;
    }
  }).detach();

  std::mutex writing;  // the replies, and the conversion's word on the threads it could use
  budget->on_want([&](int threads) {
    std::lock_guard lock(writing);
    _write_message(out, {"want", std::to_string(threads)});
  });
  for (;;) {
    ConversionRequest r;
    {
      std::unique_lock lock(mailbox->mutex);
      mailbox->ready.wait(lock, [&] { return !mailbox->requests.empty() || mailbox->ended; });
      if (mailbox->requests.empty()) {
        budget->on_want({});
        return *mailbox->ended;
      }
      r = std::move(mailbox->requests.front());
      mailbox->requests.pop_front();
    }
    budget->forget_wanted();  // the pool takes each file to want one until it says more
    r.options.thread_budget = budget;
    ConversionResult result = _convert_guarded(converter, r);
    // Moved in one by one: a braced list would copy the text.
    Message reply;
    reply.emplace_back(result.ok ? "ok" : "error");
    if (result.ok) {
      reply.push_back(std::move(result.text));
    } else {
      reply.push_back(std::move(result.message));
      reply.push_back(std::move(result.trace));
    }
    reply.push_back(_encode_notes(result.notes));
    std::lock_guard lock(writing);
    if (!_write_message(out, reply)) {
      budget->on_want({});
      return 3;
    }
  }
}

bool _write_message(std::FILE* out, const Message& message) {
  std::string size;
  put_u64(size, message.size());
  if (std::fwrite(size.data(), 1, size.size(), out) != size.size()) return false;
  for (const std::string& field : message) {
    size.clear();
    put_u64(size, field.size());
    if (std::fwrite(size.data(), 1, size.size(), out) != size.size() ||
        std::fwrite(field.data(), 1, field.size(), out) != field.size())
      return false;
  }
  return std::fflush(out) == 0;
}

}  // namespace vellumo
