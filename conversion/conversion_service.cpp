#include "conversion/conversion_service.hpp"

#include <new>
#include <stdexcept>

#include "conversion/batch_job.hpp"
#include "conversion/markdown_cleanup.hpp"
#include "converter/conversion_note.hpp"

namespace vellumo {

std::string _convert_and_clean(Converter& converter, const ConversionRequest& request) {
  std::string text = converter.convert(request.path, request.options);
  return _clean_markdown_output(std::move(text), request.options.keep_data_uris, request.suffix);
}

ConversionResult _convert_guarded(Converter& converter, const ConversionRequest& request) {
  ConversionResult result;
  ConversionNotes notes;
  try {
    result.text = _convert_and_clean(converter, request);
    result.ok = true;
  } catch (const std::bad_alloc&) {
    result.message = "there was not enough memory to convert this file";
    result.trace = _trace("the conversion");
  } catch (const std::exception& e) {
    result.message = e.what();
    result.trace = _trace("the conversion");
  } catch (...) {
    result.message = "unknown error";
    result.trace = _trace("the conversion");
  }
  result.notes = notes.take();
  return result;
}

std::uint64_t InProcessService::submit(ConversionRequest request) {
  queued_.emplace_back(next_, std::move(request));
  return next_++;
}

ConversionResult InProcessService::take(std::uint64_t ticket) {
  if (queued_.empty() || queued_.front().first != ticket)
    throw std::logic_error("conversion results are taken in the order asked for");
  ConversionRequest request = std::move(queued_.front().second);
  queued_.pop_front();
  return _convert_guarded(converter_, request);
}

}  // namespace vellumo
