#include "converter/conversion_note.hpp"

#include <utility>

#include "base/error_log.hpp"

namespace vellumo {

namespace {
// A document that notes every one of thousands of pages says enough with the first ones.
constexpr std::size_t MAX_NOTES = 1000;

thread_local std::string current_source;
thread_local ConversionNotes* collector = nullptr;
}  // namespace

ConversionNoteScope::ConversionNoteScope(std::string source_name)
    : _previous(std::exchange(current_source, std::move(source_name))) {}

ConversionNoteScope::~ConversionNoteScope() { current_source = std::move(_previous); }

ConversionNotes::ConversionNotes() : _previous(std::exchange(collector, this)) {}

ConversionNotes::~ConversionNotes() { collector = _previous; }

void ConversionNotes::add(std::string_view message) {
  if (_notes.size() < MAX_NOTES)
    _notes.emplace_back(message);
  else
    ++_dropped;
}

std::vector<std::string> ConversionNotes::take() {
  std::vector<std::string> out = std::move(_notes);
  _notes.clear();
  if (_dropped > 0)
    out.push_back(std::to_string(_dropped) + (_dropped == 1 ? " more note was" : " more notes were") +
                  " left out");
  _dropped = 0;
  return out;
}

std::string note_entry(std::string_view source, std::string_view message) {
  std::string entry = "Note ";
  entry += source;
  entry += ": ";
  entry += message;
  return entry;
}

void log_conversion_note(std::string_view message) {
  if (collector) {
    collector->add(message);
    return;
  }
  _log(note_entry(current_source.empty() ? std::string_view("document") : current_source, message));
}

}  // namespace vellumo
