/*
 * Builds an ODBC connection string from a connection request. The data source or driver comes
 * first, then each non-empty parameter line becomes one attribute, with known names mapped to ODBC
 * keywords and awkward values braced.
 */
#include "connection_string.h"

#include "platform/sysutils.h"

namespace db {

namespace {

struct AttributeName {
  const char* param;      // the parameter line's name, upper case
  const char* attribute;  // the connection-string keyword
};

constexpr AttributeName kAttributeNames[] = {
    {"SERVER NAME", "Server"},
    {"USER NAME", "UID"},
    {"PASSWORD", "PWD"},
};

std::string AttributeFor(const std::string& paramName) {
  const std::string upper = plat::UpperCaseAscii(paramName);
  for (const AttributeName& name : kAttributeNames)
    if (upper == name.param) return name.attribute;
  return paramName;
}

std::string Braced(const std::string& value) {
  std::string braced = "{";
  // A '}' inside is doubled so it cannot close the braces early: "x}y" becomes "{x}}y}".
  for (char c : value) braced += (c == '}') ? "}}" : std::string(1, c);
  return braced + "}";
}

// Values that would end the attribute or lose their blanks go in braces.
std::string AttributeValue(const std::string& value) {
  // A value with ';', '{' or '}', or with a blank at either end, is braced: " pw" becomes "{ pw}",
  // while an empty value stays bare.
  const bool plain = value.find_first_of(";{}") == std::string::npos &&
                     (value.empty() || (value.front() != ' ' && value.back() != ' '));
  return plain ? value : Braced(value);
}

std::string Attribute(const std::string& keyword, const std::string& value) {
  return keyword + "=" + AttributeValue(value) + ";";
}

}  // namespace

std::string BuildConnectionString(const ConnectionRequest& request) {
  // A driver name is always braced; an alias goes through the same rule as other values.
  std::string text = request.isAlias ? Attribute("DSN", request.databaseType)
                                     : "DRIVER=" + Braced(request.databaseType) + ";";
  for (const std::string& line : request.params) {
    if (line.empty()) continue;
    // A line without '=' becomes a name with an empty value: "READONLY" yields "READONLY=;".
    const std::size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    text += Attribute(AttributeFor(name), value);
  }
  return text;
}

}  // namespace db
