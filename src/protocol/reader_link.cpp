#include "protocol/reader_link.h"

namespace terva {

std::string failureText(const Reply& reply) { return reply.writeError.empty() ? errtotext(reply.code) : reply.writeError; }

}  // namespace terva
