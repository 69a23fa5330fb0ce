// What the batch job and a conversion worker say to each other over the worker's
// standard input and output: messages of a few byte strings, each with its length.
// Request: path, table_infer_header ("0"/"1"), keep_data_uris ("0"/"1"), suffix,
// page_threads (decimal). While it runs the pool may say "threads", N: the threads it may
// now keep busy; the worker may say "want", N: the threads it could use now.
// Reply: "ok", the cleaned Markdown and the notes, or "error", the message, the trace and
// the notes; the notes are one field (_encode_notes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter.hpp"

namespace vellumo {

using Message = std::vector<std::string>;

std::string _encode_message(const Message& message);
// Writes the encoded message to `out` and flushes it, field by field: a reply may be
// hundreds of MiB, and is not copied whole first. False when writing fails.
bool _write_message(std::FILE* out, const Message& message);
// Reads one message through `read` (exactly n bytes, false at the end of the stream);
// none at the end of the stream or on a malformed message.
std::optional<Message> _decode_message(const std::function<bool(char*, std::size_t)>& read);

// Receives a field's bytes in pieces as they are read.
using FieldSink = std::function<void(std::string_view piece)>;
// Asked before each field is read, with its index, its size and the fields read so far:
// a sink takes the field's bytes (the field stays empty in the message), none keeps them.
using FieldTaker = std::function<FieldSink(std::size_t index, std::uint64_t size, const Message& so_far)>;
// _decode_message where a long field can go elsewhere as it comes (to disk) instead of
// into memory.
std::optional<Message> _decode_message(const std::function<bool(char*, std::size_t)>& read,
                                       const FieldTaker& taker);

// A list of notes as one field of a message, and back; none from a malformed field.
std::string _encode_notes(const std::vector<std::string>& notes);
std::optional<std::vector<std::string>> _decode_notes(std::string_view field);

// The worker's whole life: answers requests from `in` on `out` until `in` ends. It reads
// `in` on a thread that is left running when it returns: end the process with _Exit then.
int _worker_main(std::FILE* in, std::FILE* out, Converter& converter);

}  // namespace vellumo
