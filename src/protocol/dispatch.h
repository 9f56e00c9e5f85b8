#pragma once
// The receive dispatch: what the reader's bytes are. The operating system
// hands them over in receive events that need not match what the reader
// sent: a frame may come in two events, and one event may carry several
// frames and identifier messages. So the bytes are read as a stream: every
// complete unit (result reply, frame, identifier message) is handled in the
// order it came; the bytes of a frame whose start has come are kept until
// the frame is complete; and only what cannot become a unit is dropped.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/answer.h"
#include "protocol/idmessage.h"

namespace terva {

enum class RxOutcome { ResultReply, Identifier, Frame, Ignored };

// One complete unit the reader sent.
struct RxUnit {
  RxOutcome kind = RxOutcome::Ignored;
  Answer frame;                         // ResultReply and Frame: the frame's fields
  std::optional<IdMessage> identifier;  // Identifier: none when the message carries none

  // A configuration frame read from a master card (cmd 1, ver 3).
  bool isConfigurationFrame() const { return kind == RxOutcome::Frame && frame.cmd == 1 && frame.ver == 3; }
  bool operator==(const RxUnit&) const = default;
};

struct RxScan {
  std::vector<RxUnit> units;  // in the order they stand in the bytes
  std::size_t kept = 0;       // bytes at the end: the start of a frame not yet complete
};

// Reads units from the start of `bytes` on. At each place the earlier of a
// frame's start byte 0x23 and an identifier prefix decides:
// - an identifier message runs from its prefix to the first CR LF after it
//   (included), the next prefix or the end of the bytes; its identifier is
//   what follows the prefix without the message's last two bytes;
// - a frame's length byte L (5 or more) gives its L bytes. Taken whole, they
//   are tested in this order: a result reply 23 08 00 01 0D 01 rr (its end
//   byte is not examined); an identifier prefix inside them, which makes
//   them no frame; a frame, when the last byte is 0x24. Fewer than L bytes
//   (or no length byte yet) are kept for the next event, unless a prefix
//   already stands in them;
// - a start byte that begins no frame is dropped, and so is every byte before
//   the next start or prefix.
RxScan scanReceived(std::string_view bytes);

// How long the start of a frame waits for the rest: a frame is dropped when
// this much time passes without a byte arriving.
inline constexpr long long kFrameRestMs = 100;

// The stream between receive events: what one event leaves of a frame is
// put before the next one's bytes.
class ReceiveAssembler {
 public:
  // One receive event's bytes: the units they complete, in order.
  std::vector<RxUnit> feed(std::string_view bytes);
  // The rest of the kept frame did not come: its start byte is dropped and
  // the bytes after it are read again (they may hold units or another start).
  std::vector<RxUnit> expire();
  // Bytes of an incomplete frame are kept.
  bool holding() const { return !kept_.empty(); }
  std::size_t keptBytes() const { return kept_.size(); }
  void clear() { kept_.clear(); }

 private:
  std::vector<RxUnit> scanKept();

  std::string kept_;
};

}  // namespace terva
