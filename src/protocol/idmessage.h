#pragma once
// Identifier messages: in card reading mode the reader reports each card as
// an unframed text, a prefix naming the kind of identifier, the identifier
// and two ending bytes (0D 0A), such as "UID: 1A2B3C\r\n". The receive
// dispatch (dispatch.h) finds them among what the reader sends.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terva {

enum class IdKind { PhoneId, RandomUid, NonuniqueUid, Mir, Uid };

struct IdKindInfo {
  IdKind kind;
  std::string_view prefix;  // ASCII, as the reader sends it
};

// The five kinds in the order they are tested (Random and Nonunique UID end
// with the plain UID prefix, so they come before it).
const std::array<IdKindInfo, 5>& idKinds();
const IdKindInfo& idKindInfo(IdKind kind);
// The kind as the reading page labels it: "UID", "Phone ID", "MIR",
// "Nonunique UID", "Random UID".
std::string_view idKindLabel(IdKind kind);

struct IdMessage {
  IdKind kind;
  std::string identifier;  // the bytes between prefix and the two ending bytes
  bool operator==(const IdMessage&) const = default;
};

// Where the next identifier message starts: its kind and the position of
// its prefix at or after `from` (the leftmost; of two prefixes that end at
// the same colon the longer, "Random UID: " before "UID: "); no kind when
// none follows.
struct IdPrefix {
  const IdKindInfo* kind = nullptr;
  std::size_t pos = 0;  // the size of the bytes when there is none
};
IdPrefix findIdPrefix(std::string_view bytes, std::size_t from);

}  // namespace terva
