/*
 * Words a Reply for the operator: the port's message or the code's text, and a spaced dump of a
 * data frame.
 */
#include "protocol/reader_link.h"

#include "protocol/hextext.h"

namespace terva {

std::string failureText(const Reply& reply) { return reply.writeError.empty() ? errtotext(reply.code) : reply.writeError; }

bool answeredWithData(const Reply& reply) {
  return reply.writeError.empty() && reply.code == kResultNoReply && reply.frame && !reply.frame->body.empty();
}

std::string answerText(const Answer& frame) {
  std::string data;
  // Two hex characters per byte; an odd last character is dropped, so "1003A" gives "10 03".
  for (std::size_t i = 0; i + 1 < frame.body.size(); i += 2) {
    if (!data.empty()) data += ' ';
    data += frame.body.substr(i, 2);
  }
  return "Ответ считывателя: cmd " + byteHex(frame.cmd) + ", ver " + byteHex(frame.ver) + ", данные " + data;
}

}  // namespace terva
