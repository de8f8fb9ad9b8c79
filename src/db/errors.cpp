/*
 * Builds the message of an engine error from the engine's texts or, lacking them, from its code.
 */
#include "errors.h"

#include "platform/sysutils.h"

namespace db {

namespace {

std::string EngineErrorMessage(unsigned errorCode, const std::vector<std::string>& texts) {
  // With no texts, code 0x0102 gives "Database engine error $0102"; otherwise the texts are joined
  // by line feeds.
  if (texts.empty()) return plat::Format(kEngineErrorText, errorCode);
  std::string message;
  for (const std::string& text : texts) message += (message.empty() ? "" : "\n") + text;
  return message;
}

}  // namespace

EDBEngineError::EDBEngineError(unsigned errorCode, const std::vector<std::string>& texts)
    : EDatabaseError(EngineErrorMessage(errorCode, texts)), errorCode_(errorCode) {}

}  // namespace db
