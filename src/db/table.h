// A table component: which table of which database, its index and its
// fields. The updater declares its tables but never opens one, so opening is
// not offered here.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"

namespace db {

enum TFieldType { ftString, ftFloat };

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftString;
  int Size = 0;  // characters, for strings
};

class TTable : public plat::TComponent {
 public:
  using TComponent::TComponent;

  std::string DatabaseName;  // empty: the session's local directory tables
  std::string TableName;
  std::string IndexFieldNames;
  std::vector<TFieldDef> FieldDefs;

  bool Active() const { return false; }
};

}  // namespace db
