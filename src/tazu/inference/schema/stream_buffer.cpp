/*
 * Rebuilds a stream buffer from its JSON mapping one field at a time, with an empty fallback for
 * each text. Each citation is read as its own core::Chunk record.
 */
#include "tazu/inference/schema/stream_buffer.hpp"

#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema {

StreamBuffer StreamBuffer::from_json(const Json& value) {
  detail::RecordReader in("StreamBuffer", value);
  StreamBuffer out;
  out.id = in.string_or("id", "");
  out.type = in.string_or("type", "");
  out.text = in.string_or("text", "");
  out.thinking = in.string_or("thinking", "");
  out.tool_call = in.object_or_empty("tool_call");
  // The citations field is optional; when present it must be a list, and each item is read under
  // the record name "Chunk" so that its errors name that record.
  if (in.has("citations")) {
    const Json& list = in.raw("citations");
    if (!list.is_array()) in.fail("citations", "Input should be a valid list");
    for (const Json& item : list) {
      detail::RecordReader chunk("Chunk", item);
      core::Chunk c;
      c.id = chunk.string_or("id", "");
      c.content = chunk.string_or("content", "");
      c.metadata = chunk.object_or_empty("metadata");
      const Json& score = chunk.raw("score");
      // Any JSON number, whether integer or float, becomes a double; a null score leaves c.score
      // at its default, and any other type raises.
      if (score.is_number()) {
        c.score = score.get<double>();
      } else if (!score.is_null()) {
        chunk.fail("score", "Input should be a valid number");
      }
      out.citations.push_back(std::move(c));
    }
  }
  return out;
}

}  // namespace tazu::inference::schema
