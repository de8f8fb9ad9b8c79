// Decodes one entry's stored bytes into its original data and checks the
// result against the directory's length and CRC-32: the stages of
// decode_stages.h stacked (decrypt, then stored or inflate, into the checked
// output), or the engine's block format for other methods.
#pragma once

#include <string>

#include "zip/decode_host.h"
#include "zip/item_coding.h"

namespace zip {

// `password` is tried first and keeps the value that worked.
DecodeOutcome DecodeItemData(const ItemCoding& item, std::string& password, DecodeHost& host);

}  // namespace zip
