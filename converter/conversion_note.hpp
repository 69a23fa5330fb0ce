// Notes a reader leaves about the source it is converting (a page skipped, cells left
// empty): no failure, but worth an entry in the error log under the "Note" label, naming
// the source. Inside a batch they are collected with the conversion and written by the
// batch job in list order, with the name the user knows (an archive's entry, not the
// temporary file it was extracted to).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

// Names the source converted on this thread while the scope lives.
class ConversionNoteScope {
 public:
  explicit ConversionNoteScope(std::string source_name);
  ~ConversionNoteScope();
  ConversionNoteScope(const ConversionNoteScope&) = delete;
  ConversionNoteScope& operator=(const ConversionNoteScope&) = delete;

 private:
  std::string _previous;
};

// While it lives, the notes written on this thread are kept here instead of logged.
class ConversionNotes {
 public:
  ConversionNotes();
  ~ConversionNotes();
  ConversionNotes(const ConversionNotes&) = delete;
  ConversionNotes& operator=(const ConversionNotes&) = delete;

  void add(std::string_view message);
  // The notes so far, in the order written; past a bound, one line says how many more.
  std::vector<std::string> take();

 private:
  ConversionNotes* _previous;
  std::vector<std::string> _notes;
  std::size_t _dropped = 0;
};

// "Note {source}: {message}", the log entry of a note.
std::string note_entry(std::string_view source, std::string_view message);

// Into the collector of this thread, or else straight into the log.
void log_conversion_note(std::string_view message);

}  // namespace vellumo
