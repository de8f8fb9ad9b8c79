/*
 * Builds the exception text from the message table and keeps the native code beside the message
 * number it maps to.
 */
#include "zip/za_exception.h"

#include "platform/sysutils.h"
#include "zip/za_messages.h"

namespace zip {

EZAException::EZAException(std::int32_t nativeError, const std::string& componentName,
                           const std::vector<std::string>& args)
    : plat::Exception(ComposeMessage(nativeError, componentName, args)),
      nativeError_(nativeError),
      errorCode_(MessageOfCode(nativeError).number) {}

std::string EZAException::ComposeMessage(std::int32_t nativeError, const std::string& componentName,
                                         const std::vector<std::string>& args) {
  std::string text = FillPlaces(MessageOfCode(nativeError).text, args);
  if (!componentName.empty()) text = plat::Format("%s: %s", componentName.c_str(), text.c_str());
  // %5d pads with spaces, which become zeros: code 7 gives "00007".
  std::string digits = plat::Format("%5d", nativeError);
  for (char& c : digits)
    if (c == ' ') c = '0';
  return text + " - Native error: " + digits;
}

}  // namespace zip
