#include "conversion/worker_pool.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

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

int _thread_share(int threads, int outstanding, int granted) {
  const int share = threads / std::max(1, outstanding);
  return std::max(1, std::min(share, threads - granted));
}

int _workers_for(const std::vector<std::string>& files, int wanted) {
  const bool archives = std::any_of(files.begin(), files.end(),
                                    [](const std::string& f) { return lower_ascii(extension(f)) == ".zip"; });
  if (archives) return std::max(1, wanted);
  return std::max(1, std::min<int>(wanted, static_cast<int>(files.size())));
}

WorkerPool::WorkerPool(PoolSettings settings) : settings_(std::move(settings)) {
  settings_.workers = std::max(1, settings_.workers);
  if (settings_.threads <= 0) settings_.threads = settings_.workers;
  for (int i = 0; i < settings_.workers; ++i) slots_.push_back(std::make_unique<Slot>());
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
  {
    std::lock_guard lock(mutex_);
    job->ticket = next_ticket_++;
    job->request = std::move(request);
    std::error_code ec;
    job->size = std::filesystem::file_size(fs_path(job->request.path), ec);
    if (ec) job->size = 0;
    job->reserve = _memory_reserve(job->size);
    jobs_.emplace(job->ticket, job);
    queue_.push_back(job);
  }
  work_ready_.notify_one();
  return job->ticket;
}

ConversionResult WorkerPool::take(std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  auto it = jobs_.find(ticket);
  if (it == jobs_.end()) throw std::logic_error("no such conversion");
  std::shared_ptr<Job> job = it->second;
  result_ready_.wait(lock, [&] { return job->done || stopping_; });
  jobs_.erase(ticket);
  next_taken_ = ticket + 1;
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

// Called under the lock. The largest of the next few sources goes first, so that the batch
// does not end on one long conversion while the other workers wait; results are still
// taken in order. None starts that would not fit beside those running: the slot waits.
// A conversion that goes again after a stop for room starts before any other.
std::shared_ptr<WorkerPool::Job> WorkerPool::pick() {
  if (queue_.empty()) return nullptr;
  int running = 0;
  std::uint64_t in_use = held_in_memory_;
  for (const auto& slot : slots_) {
    if (!slot->job) continue;
    if (slot->job->again) return nullptr;  // it runs alone
    ++running, in_use += std::max(slot->resident, slot->job->reserve);
  }
  // Too much waits for a slower earlier file: nothing more is started but that file.
  const bool holding = held_in_memory_ > HOLD_IN_MEMORY || held_on_disk_ > HOLD_ON_DISK;
  if (holding && queue_.front()->ticket != next_taken_) return nullptr;
  // One that goes again after a stop for room waits for the others to finish and then runs
  // alone, so that nothing can leave it without room a second time.
  if (queue_.front()->again) {
    if (running > 0) return nullptr;
    std::shared_ptr<Job> job = queue_.front();
    queue_.pop_front();
    return job;
  }
  auto pick = queue_.end();
  const auto window =
      queue_.begin() + (holding ? 1 : static_cast<long>(std::min(queue_.size(), slots_.size())));
  for (auto it = queue_.begin(); it != window; ++it)
    if ((pick == queue_.end() || (*it)->size > (*pick)->size) &&
        _memory_admits(settings_.memory, in_use, (*it)->reserve, running))
      pick = it;
  if (pick == queue_.end()) return nullptr;
  std::shared_ptr<Job> job = *pick;
  queue_.erase(pick);
  return job;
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
      slot.resident = 0;
      slot.started = std::chrono::steady_clock::now();
      slot.stop_reason.clear();
      slot.for_room = false;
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
    {
      std::lock_guard lock(mutex_);
      if (fresh) slot.process = std::move(fresh);
      process = slot.process.get();
      // Decided once the worker runs (starting one takes longer than the batch job takes to
      // hand over its first requests), so that the queue is seen full at the start.
      // This slot counts as running already, with no threads yet.
      int outstanding = static_cast<int>(queue_.size()), granted = 0;
      for (const auto& other : slots_)
        if (other->job) ++outstanding, granted += other->threads;
      slot.threads = _thread_share(settings_.threads, outstanding, granted);
      slot.started = std::chrono::steady_clock::now();
      if (stopping_ && process) process->kill();
    }

    std::optional<Message> reply;
    std::shared_ptr<HeldText> held;
    std::string hold_error;
    if (process) {
      const ConversionRequest& r = job->request;
      const std::string request =
          _encode_message({r.path, r.options.table_infer_header ? "1" : "0",
                           r.options.keep_data_uris ? "1" : "0", r.suffix, std::to_string(slot.threads)});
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
      if (process->write_all(request))
        reply =
            _decode_message([process](char* b, std::size_t n) { return process->read_exact(b, n); }, to_disk);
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
          queue_.push_front(job);
        }
      }
      slot.job.reset();
      slot.threads = 0;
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
    // What the workers hold changes what may start.
    if (!queue_.empty()) work_ready_.notify_all();
  }
}

}  // namespace vellumo
