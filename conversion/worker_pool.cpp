#include "conversion/worker_pool.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "base/file_names.hpp"
#include "conversion/held_text.hpp"
#include "conversion/worker_protocol.hpp"
#include "platform/process.hpp"

namespace vellumo {
namespace {

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
// A finished text longer than this waits on disk when it has somewhere to wait.
constexpr std::uint64_t KEEP_IN_MEMORY = MIB;
// Finished texts waiting beyond these amounts stop the pool from starting anything but
// the file the batch job needs next.
constexpr std::uint64_t HOLD_IN_MEMORY = 256 * MIB;
constexpr std::uint64_t HOLD_ON_DISK = 1024 * MIB;

}  // namespace

std::string _default_worker_program() {
  const std::string folder = platform::executable_folder();
  if (folder.empty()) return {};
  const std::string program = join_path(folder, platform::executable_name("vellumo-worker"));
  std::error_code ec;
  return std::filesystem::is_regular_file(fs_path(program), ec) ? program : std::string();
}

int _default_worker_count() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t memory = platform::physical_memory();
  const std::uint64_t per_worker = std::uint64_t{3} << 29;  // 1.5 GiB
  const std::uint64_t by_memory = memory > 0 ? std::max<std::uint64_t>(1, memory / per_worker) : cores;
  return static_cast<int>(std::min<std::uint64_t>(cores, by_memory));
}

std::vector<int> _thread_grants(int threads, const std::vector<int>& want) {
  std::vector<int> grants(want.size(), 1);
  int left = threads - static_cast<int>(want.size());
  // One at a time to the one that has fewest of those that want more: even shares.
  while (left > 0) {
    std::size_t to = grants.size();
    for (std::size_t i = 0; i < grants.size(); ++i)
      if (grants[i] < want[i] && (to == grants.size() || grants[i] < grants[to])) to = i;
    if (to == grants.size()) break;
    ++grants[to], --left;
  }
  return grants;
}

double _work_estimate(std::string_view ext, std::uintmax_t bytes) {
  // Seconds of one core per MiB of source, measured on generated documents: PDF reports
  // and manuals, DOCX reports with pictures, article pages, EPUB books, workbooks, decks.
  // Packed formats count their packed size. Each file also costs a few milliseconds.
  struct Rate {
    std::string_view ext;
    double seconds_per_mib;
  };
  static constexpr Rate RATES[] = {{".pdf", 0.35},  {".docx", 0.05}, {".xlsx", 0.08}, {".pptx", 0.08},
                                   {".epub", 0.2},  {".html", 0.09}, {".htm", 0.09},  {".xml", 0.03},
                                   {".json", 0.03}, {".csv", 0.03},  {".txt", 0.01}};
  constexpr double PER_FILE = 0.005;
  const std::string lower = lower_ascii(ext);
  double rate = 0.05;
  for (const Rate& r : RATES)
    if (r.ext == lower) rate = r.seconds_per_mib;
  return PER_FILE + rate * static_cast<double>(bytes) / static_cast<double>(MIB);
}

int _workers_for(const std::vector<std::string>& files, int wanted) {
  const bool archives = std::any_of(files.begin(), files.end(),
                                    [](const std::string& f) { return lower_ascii(extension(f)) == ".zip"; });
  if (archives) return std::max(1, wanted);
  return std::max(1, std::min<int>(wanted, static_cast<int>(files.size())));
}

bool WorkerPool::ByPlace::operator()(const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b) const {
  return std::tie(a->request.source, a->request.entry, a->ticket) <
         std::tie(b->request.source, b->request.entry, b->ticket);
}

bool WorkerPool::ByWork::operator()(const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b) const {
  if (a->work != b->work) return a->work > b->work;
  return ByPlace()(a, b);
}

WorkerPool::WorkerPool(PoolSettings settings) : WorkerPool(std::move(settings), nullptr) {}

WorkerPool::WorkerPool(PoolSettings settings, std::unique_ptr<platform::ChildProcess> started)
    : settings_(std::move(settings)) {
  settings_.workers = std::max(1, settings_.workers);
  if (settings_.threads <= 0) settings_.threads = settings_.workers;
  for (int i = 0; i < settings_.workers; ++i) slots_.push_back(std::make_unique<Slot>());
  slots_.front()->process = std::move(started);
  for (auto& slot : slots_) threads_.emplace_back([this, s = slot.get()] { serve(*s); });
  watcher_ = std::thread([this] { watch(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& slot : slots_)
      if (slot->process) slot->process->kill();
  }
  work_ready_.notify_all();
  stopping_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
  watcher_.join();
}

std::uint64_t WorkerPool::submit(ConversionRequest request) {
  auto job = std::make_shared<Job>();
  job->request = std::move(request);
  std::error_code ec;
  job->size = std::filesystem::file_size(fs_path(job->request.path), ec);
  if (ec) job->size = 0;
  job->work = _work_estimate(extension(job->request.path), job->size);
  job->reserve = _memory_reserve(job->size);
  std::lock_guard lock(mutex_);
  job->ticket = next_ticket_++;
  jobs_.emplace(job->ticket, job);
  untaken_.insert(job);
  queue_.insert(job);
  largest_.insert(job);
  queued_work_ += job->work;
  // Nothing starts until the run of submissions is over (submitted or take): the first
  // choice is made from all of them.
  handed_over_ = false;
  return job->ticket;
}

void WorkerPool::submitted() {
  {
    std::lock_guard lock(mutex_);
    handed_over_ = true;
  }
  work_ready_.notify_all();
}

ConversionResult WorkerPool::take(std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  auto it = jobs_.find(ticket);
  if (it == jobs_.end()) throw std::logic_error("no such conversion");
  std::shared_ptr<Job> job = it->second;
  handed_over_ = true;
  work_ready_.notify_all();  // it may be waiting to start
  result_ready_.wait(lock, [&] { return job->done || stopping_; });
  jobs_.erase(ticket);
  untaken_.erase(job);
  if (!job->done) return {false, {}, "the conversion was cancelled", "  the worker pool was shut down\n"};
  (job->result.held ? held_on_disk_ : held_in_memory_) -= job->held;
  lock.unlock();
  work_ready_.notify_all();  // room for more to wait
  return std::move(job->result);
}

std::string WorkerPool::time_text() const {
  using namespace std::chrono;
  const auto ms = settings_.time_budget.count();
  if (ms % 60000 == 0) return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  return std::to_string(ms) + " milliseconds";
}

// Called under the lock.
// Takes its own reference: `job` may be the very element erased first.
void WorkerPool::unqueue(std::shared_ptr<Job> job) {
  queue_.erase(job);
  largest_.erase(job);
  queued_work_ = queue_.empty() ? 0 : std::max(0.0, queued_work_ - job->work);
}

// Called under the lock. Files start in the order the batch job takes them, so that its
// progress moves on steadily, except one whose work is more than an even share of what
// waits: that one goes first, or the batch would end on it with the other workers idle
// (largest first as long as such files wait). None starts that would not fit beside those
// running: the slot waits. One that goes again after a stop for room starts before any
// other, alone.
std::shared_ptr<WorkerPool::Job> WorkerPool::pick() {
  if (!handed_over_) return nullptr;
  int running = 0;
  std::uint64_t in_use = held_in_memory_;
  for (const auto& slot : slots_) {
    if (!slot->job) continue;
    if (slot->job->again) return nullptr;  // it runs alone
    ++running, in_use += std::max(slot->resident, slot->job->reserve);
  }
  if (again_) {
    if (running > 0) return nullptr;
    return std::exchange(again_, nullptr);
  }
  if (queue_.empty()) return nullptr;
  auto admits = [&](const std::shared_ptr<Job>& job) {
    return _memory_admits(settings_.memory, in_use, job->reserve, running);
  };
  auto take = [&](std::shared_ptr<Job> job) {
    unqueue(job);
    return job;
  };
  // Too much waits for a slower earlier file: nothing more is started but that file.
  if (held_in_memory_ > HOLD_IN_MEMORY || held_on_disk_ > HOLD_ON_DISK) {
    const std::shared_ptr<Job> next = *untaken_.begin();
    return queue_.contains(next) && admits(next) ? take(next) : nullptr;
  }
  const std::shared_ptr<Job> largest = *largest_.begin();
  if (largest->work * settings_.threads >= queued_work_ && admits(largest)) return take(largest);
  // Looking further than a few for one that fits would only cost time under the lock.
  constexpr int LOOK = 64;
  int looked = 0;
  for (auto it = queue_.begin(); it != queue_.end() && looked < LOOK; ++it, ++looked)
    if (admits(*it)) return take(*it);
  return nullptr;
}

// Called under the lock: the threads of each running conversion, and a word to each
// worker whose number changed. The words are a few bytes that each worker's reader thread
// takes at once, so writing them here never waits.
void WorkerPool::share_threads() {
  std::vector<Slot*> running;
  std::vector<int> want;
  bool alone = false;  // one that goes again runs alone: nothing else starts meanwhile
  for (auto& slot : slots_)
    if (slot->job) {
      running.push_back(slot.get()), want.push_back(slot->want);
      alone = alone || slot->job->again;
    }
  // While files wait that may start, a thread that falls free goes to the next of them.
  const bool holding = held_in_memory_ > HOLD_IN_MEMORY || held_on_disk_ > HOLD_ON_DISK;
  const bool waiting =
      !alone && !again_ && !queue_.empty() && (!holding || queue_.contains(*untaken_.begin()));
  const std::vector<int> grants =
      _thread_grants(waiting ? static_cast<int>(running.size()) : settings_.threads, want);
  for (std::size_t i = 0; i < running.size(); ++i) {
    Slot& slot = *running[i];
    slot.threads = grants[i];
    if (!slot.asked || !slot.process || slot.told == slot.threads) continue;
    slot.told = slot.threads;
    slot.process->write_all(_encode_message({"threads", std::to_string(slot.threads)}));
  }
}

void WorkerPool::serve(Slot& slot) {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || (job = pick()); });
      if (stopping_) return;
      // Taken before the worker starts, so that the next slot sees this one as running.
      slot.job = job;
      slot.want = 1;
      slot.asked = false;
      slot.told = 0;
      slot.resident = 0;
      slot.started = std::chrono::steady_clock::now();
      slot.stop_reason.clear();
      slot.for_room = false;
      share_threads();
    }

    ConversionResult result;
    std::unique_ptr<platform::ChildProcess> fresh;
    if (!slot.process) {
      try {
        fresh = std::make_unique<platform::ChildProcess>(settings_.program, std::vector<std::string>{},
                                                         settings_.memory.per_conversion);
      } catch (const std::exception& e) {
        result = {false,
                  {},
                  std::string("the converter could not be started: ") + e.what(),
                  std::string("  ") + e.what() + "\n"};
      }
    }
    platform::ChildProcess* process = nullptr;
    bool asked = false;
    {
      std::lock_guard lock(mutex_);
      if (fresh) slot.process = std::move(fresh);
      process = slot.process.get();
      slot.started = std::chrono::steady_clock::now();
      if (stopping_ && process) process->kill();
      if (process) {
        // Written under the lock, as the words on its threads are, so that none of those
        // comes before it or between its bytes.
        const ConversionRequest& r = job->request;
        asked = process->write_all(
            _encode_message({r.path, r.options.table_infer_header ? "1" : "0",
                             r.options.keep_data_uris ? "1" : "0", r.suffix, std::to_string(slot.threads)}));
        slot.asked = asked;
        slot.told = slot.threads;
      }
    }

    std::optional<Message> reply;
    std::shared_ptr<HeldText> held;
    std::string hold_error;
    if (process) {
      const ConversionRequest& r = job->request;
      // A long text goes to disk as it comes; should that fail, it is read on to the end
      // (so that the worker stays in step) and the file fails with the reason.
      auto to_disk = [&](std::size_t index, std::uint64_t size, const Message& so_far) -> FieldSink {
        if (index != 1 || so_far.empty() || so_far[0] != "ok" || size <= KEEP_IN_MEMORY ||
            r.hold_near.empty())
          return {};
        try {
          held = std::make_shared<HeldText>(r.hold_near);
        } catch (const std::exception& e) {
          hold_error = e.what();
        }
        return [&](std::string_view piece) {
          if (!hold_error.empty()) return;
          try {
            held->append(piece);
          } catch (const std::exception& e) {
            hold_error = e.what();
          }
        };
      };
      auto read = [process](char* b, std::size_t n) { return process->read_exact(b, n); };
      // Before its reply the worker may say how many threads it could use, as often as
      // that changes.
      while (asked) {
        reply = _decode_message(read, to_disk);
        if (!reply || reply->size() != 2 || (*reply)[0] != "want") break;
        int want = 1;
        std::from_chars((*reply)[1].data(), (*reply)[1].data() + (*reply)[1].size(), want);
        std::lock_guard lock(mutex_);
        slot.want = std::clamp(want, 1, settings_.threads);
        share_threads();
        reply.reset();
      }
      if (held && reply && hold_error.empty()) {
        try {
          held->finish();
        } catch (const std::exception& e) {
          hold_error = e.what();
        }
      }
      if (!hold_error.empty()) held.reset();
    }

    // A worker that kept much of its memory after a conversion would hold it while idle,
    // where the budget does not look: a fresh one takes the next file.
    const bool kept_memory = process && reply && process->resident_bytes() > _memory_reserve(0);
    std::unique_ptr<platform::ChildProcess> ended;
    bool requeued = false;
    {
      std::lock_guard lock(mutex_);
      std::optional<std::vector<std::string>> notes;
      if (reply && !reply->empty()) notes = _decode_notes(reply->back());
      if (process && notes && reply->size() == 3 && (*reply)[0] == "ok" && !hold_error.empty()) {
        result = {false, {}, hold_error, "  " + hold_error + "\n", std::move(*notes)};
        if (kept_memory) ended = std::move(slot.process);
      } else if (process && notes && reply->size() == 3 && (*reply)[0] == "ok") {
        result = {true, std::move((*reply)[1]), {}, {}, std::move(*notes), std::move(held)};
        job->held = result.held ? result.held->size() : result.text.size();
        (result.held ? held_on_disk_ : held_in_memory_) += job->held;
        if (kept_memory) ended = std::move(slot.process);
      } else if (process && notes && reply->size() == 4 && (*reply)[0] == "error") {
        result = {false, {}, std::move((*reply)[1]), std::move((*reply)[2]), std::move(*notes)};
        if (kept_memory) ended = std::move(slot.process);
      } else if (process) {
        // The worker is gone or talks nonsense: it goes, and a fresh one takes the next file.
        const std::string reason = !slot.stop_reason.empty() ? slot.stop_reason : "it crashed";
        result = {false,
                  {},
                  "the converter stopped on this file (" + reason + ")",
                  "  the worker process converting " + job->request.path + " was stopped: " + reason + "\n"};
        ended = std::move(slot.process);
        // Stopped for the others' sake, not for its own limits: it goes again, first in
        // line and alone.
        if (slot.for_room && !job->again && !stopping_) {
          job->again = requeued = true;
          again_ = job;
        }
      }
      slot.job.reset();
      slot.threads = 0;
      slot.asked = false;
      share_threads();  // its threads go to those still running
      if (!requeued) {
        job->result = std::move(result);
        job->done = true;
      }
    }
    ended.reset();  // reaped outside the lock
    result_ready_.notify_all();
    work_ready_.notify_all();  // its memory is free again
  }
}

void WorkerPool::watch() {
  using namespace std::chrono;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    stopping_cv_.wait_for(lock, milliseconds(50));
    if (stopping_) return;
    const auto now = steady_clock::now();
    const std::uint64_t per_conversion = settings_.memory.per_conversion;
    std::vector<Slot*> running;
    std::vector<std::uint64_t> resident;
    for (auto& slot : slots_) {
      if (!slot->job || !slot->process || !slot->stop_reason.empty()) continue;
      slot->resident = slot->process->resident_bytes();
      if (now - slot->started > settings_.time_budget) {
        slot->stop_reason = "it took longer than " + time_text();
      } else if (per_conversion > 0 && slot->resident > per_conversion) {
        slot->stop_reason = "it needed more than " + _memory_text(per_conversion) + " of memory";
      } else {
        running.push_back(slot.get());
        resident.push_back(slot->resident);
        continue;
      }
      slot->process->kill();
    }
    // Together past the pool's budget: the largest goes, rather than the machine swapping.
    if (const auto largest = _memory_to_stop(settings_.memory, resident)) {
      Slot& slot = *running[*largest];
      slot.stop_reason = "it needed more than " + _memory_text(slot.resident) +
                         " of memory, more than this batch could spare beside the other files";
      slot.for_room = true;
      slot.process->kill();
    }
    // What the workers hold changes what may start. A run of submissions nobody said was
    // over is taken as over by now.
    handed_over_ = true;
    if (!queue_.empty() || again_) work_ready_.notify_all();
  }
}

}  // namespace vellumo
