#pragma once
// Hands clipboard text to another program through the descriptor it gave
// (a pipe, as a rule), however slow it reads or early it closes its end.
#include <string>

namespace terva::ident {

// Writes `data` to `fd` (which stays open), giving up when the reader takes
// nothing for a second or has gone; a reader that went away does not raise
// SIGPIPE in this process. True when everything was written.
bool writeToReader(int fd, const std::string& data);

}  // namespace terva::ident
